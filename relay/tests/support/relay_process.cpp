/*
 * Starts a program as a child process, learns its port from the first line it prints and reaps it
 * at the end. Standard output comes through a pipe, while standard error goes to a temporary file
 * that ErrorOutput reads. pid_ marks whether there is still a child to reap: both waiting methods
 * set it to -1, and the destructor kills what remains. LaunchRelay adds the relay's usual
 * arguments and insists on a port.
 */
#include "relay_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <thread>

#include "temp_directory.h"
#include "wait_until.h"

std::string RelayBinary() { return TESSARO_RELAY_BINARY; }

std::vector<std::string> RelayArguments(const std::string& database, const std::vector<std::string>& options) {
  std::vector<std::string> arguments = {"--listen", "127.0.0.1:0", "--db", database};
  arguments.insert(arguments.end(), options.begin(), options.end());
  return arguments;
}

RelayProcess::RelayProcess(const std::vector<std::string>& arguments) : RelayProcess(RelayBinary(), arguments) {}

RelayProcess::RelayProcess(const std::string& binary, const std::vector<std::string>& arguments) {
  char errorTemplate[] = "/tmp/tessaro-relay-stderr-XXXXXX";
  const int errorFd = mkstemp(errorTemplate);
  // mkstemp has replaced the X's in the template with the real name, which the destructor later
  // unlinks.
  errorPath_ = errorTemplate;
  int out[2];
  if (errorFd < 0 || pipe(out) != 0) throw std::runtime_error("cannot set up the child's output");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errorFd, STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(binary.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const int rc = posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its copy of the write end. Otherwise read would not see end of file when
  // the child exits without printing a line.
  close(out[1]);
  close(errorFd);
  if (rc != 0) {
    close(out[0]);
    throw std::runtime_error("cannot start " + binary);
  }

  // Read the first line; under the sanitizers start-up takes a moment.
  std::string line;
  // Reading goes byte by byte and stops at the newline. The 10 seconds apply to each byte anew,
  // and a timeout or end of file leaves the line incomplete.
  pollfd entry{out[0], POLLIN, 0};
  char c = 0;
  while (line.find('\n') == std::string::npos && poll(&entry, 1, 10000) > 0 && read(out[0], &c, 1) == 1) line += c;
  // Kept open until the child is gone: output past the first line (the
  // whole --help text) must not die of SIGPIPE.
  output_ = out[0];
  const size_t colon = line.rfind(':', line.find(", database"));
  if (line.find("listening on") != std::string::npos && colon != std::string::npos) {
    port_ = std::stoi(line.substr(colon + 1));
  }
}

RelayProcess::~RelayProcess() {
  // The check skips a child that was already reaped, whose process id the system may have given to
  // another process.
  if (pid_ > 0) KillAndWait(SIGKILL);
  if (output_ >= 0) close(output_);
  unlink(errorPath_.c_str());
}

// Needs a child that has not been waited for. After either waiting method pid_ is -1, which kill()
// takes as every process the caller may signal.
int RelayProcess::KillAndWait(int signal) {
  kill(pid_, signal);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  return status;
}

// Blocks without a time limit; EndsWithin can be asked first. A child ended by a signal gives -1.
int RelayProcess::WaitForExit() {
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string RelayProcess::ErrorOutput() const { return ReadWhole(errorPath_); }

std::unique_ptr<RelayProcess> LaunchRelay(const std::string& database, const std::vector<std::string>& options) {
  auto relay = std::make_unique<RelayProcess>(RelayArguments(database, options));
  if (relay->port() == 0) throw std::runtime_error("the relay did not start: " + relay->ErrorOutput());
  return relay;
}

bool EndsWithin(pid_t pid, std::chrono::milliseconds bound) {
  return WaitUntil(
      [pid] {
        // Zeroed because waitid also returns 0 while the child still runs, and si_pid then stays
        // 0.
        siginfo_t info{};
        // WNOWAIT: look without reaping, so that the owner still can.
        return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
      },
      bound, std::chrono::milliseconds(5));
}
