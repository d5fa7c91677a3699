/*
 * Starts a program with its standard output and error on two pipes, and gathers both in one poll
 * loop until they close or 60 seconds have passed. The child is then reaped and its status turned
 * into an exit code. Two helpers cut such output into lines, and a line into its tab-separated
 * fields.
 */
#include "command_run.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

CommandResult RunCommand(const std::string& binary, const std::vector<std::string>& arguments) {
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("cannot set up the command's output");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, err[0]);
  std::vector<char*> argv{const_cast<char*>(binary.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write ends, or the reads below would never see the end of the output.
  close(out[1]);
  close(err[1]);
  if (rc != 0) throw std::runtime_error("cannot start " + binary);

  CommandResult result;
  pollfd entries[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* texts[2] = {&result.out, &result.err};
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int open = 2;
  while (open > 0 && std::chrono::steady_clock::now() < giveUp) {
    // Waking at least once a second lets the loop check the deadline even when the command prints
    // nothing.
    if (poll(entries, 2, 1000) <= 0) continue;
    // Both pipes are drained in turn, so a command that fills one is not stuck while the other is
    // awaited.
    for (int i = 0; i < 2; ++i) {
      if (entries[i].fd < 0 || entries[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = read(entries[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        texts[i]->append(buffer, static_cast<size_t>(got));
      } else {
        close(entries[i].fd);
        // poll skips negative descriptors, so a finished pipe can stay in the array.
        entries[i].fd = -1;
        --open;
      }
    }
  }
  // Without this, waitpid would wait on a command that overran the deadline.
  if (open > 0) kill(pid, SIGKILL);
  for (const pollfd& entry : entries) {
    if (entry.fd >= 0) close(entry.fd);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// A final line break adds no empty line: "a\nb\n" gives two lines, "a\n\nb" three and "" none.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// Empty fields are kept, so there is one more field than there are tabs; an empty line gives a
// single empty field.
std::vector<std::string> FieldsOf(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}
