// The real tessaro-relay binary started as a child process, the way its
// users start it. Built into the support of the tests that start it, with
// the path of the binary (TESSARO_RELAY_BINARY).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

// The path of the binary this build made.
std::string RelayBinary();

// The options of a relay on a free port of 127.0.0.1 with its database at
// `database` (a file or a connection URI), then `options`.
std::vector<std::string> RelayArguments(const std::string& database, const std::vector<std::string>& options = {});

class RelayProcess {
 public:
  // Starts the binary with `arguments` and waits (up to 10 s) for its first
  // line on standard output or its exit.
  explicit RelayProcess(const std::vector<std::string>& arguments);
  // The same with `program` in front of the binary (one that starts it in
  // turn, as setpriv does); `arguments` then name the binary themselves.
  RelayProcess(const std::string& program, const std::vector<std::string>& arguments);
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
  int output_ = -1;  // the read end of its standard output
  std::string errorPath_;
};

// A relay started with RelayArguments(database, options). Throws, with
// what the relay wrote on standard error, when it does not come up
// listening.
std::unique_ptr<RelayProcess> LaunchRelay(const std::string& database, const std::vector<std::string>& options = {});

// Whether the child `pid` has ended within `bound`. It stays to be waited
// for (RelayProcess::WaitForExit answers its exit code at once then).
bool EndsWithin(pid_t pid, std::chrono::milliseconds bound);
