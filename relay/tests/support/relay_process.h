// The real tessaro-relay binary started as a child process.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class RelayProcess {
 public:
  // Starts the binary with `arguments` and waits (up to 10 s) for its first
  // line on standard output or its exit.
  RelayProcess(const std::string& binary, const std::vector<std::string>& arguments);
  // Kills the process if it still runs.
  ~RelayProcess();
  RelayProcess(const RelayProcess&) = delete;
  RelayProcess& operator=(const RelayProcess&) = delete;

  // The port from its "listening on HOST:PORT" line, 0 if none came.
  int port() const { return port_; }
  // Its process id while it runs (before any wait), -1 after.
  pid_t pid() const { return pid_; }
  // Sends `signal` and waits for the process; answers its wait status.
  int KillAndWait(int signal);
  // Waits for a process that ends by itself; answers its exit code, or -1.
  int WaitForExit();
  // What it wrote on standard error (read after it ended).
  std::string ErrorOutput() const;

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::string errorPath_;
};
