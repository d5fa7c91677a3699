/*
 * Runs a program to its end with files in a temporary directory as its three standard streams.
 * RunRelayCommand merely supplies the relay's path to RunCommand. Since the streams are files and
 * not pipes, a plain waitpid suffices: the child cannot block on a full pipe that nobody reads.
 */
#include "relay_command.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

#include "relay_process.h"
#include "temp_directory.h"

CommandOutcome RunRelayCommand(const std::vector<std::string>& arguments, const std::string& input) {
  return RunCommand(RelayBinary(), arguments, input);
}

CommandOutcome RunCommand(const std::string& binary, const std::vector<std::string>& arguments,
                          const std::string& input) {
  TempDirectory directory;
  const std::string inputPath = directory.File("in"), outputPath = directory.File("out"),
                    errorPath = directory.File("err");
  // The temporary stream closes at the end of the statement, so the input is complete before the
  // child opens it.
  std::ofstream(inputPath, std::ios::binary) << input;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, inputPath.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The path doubles as argv[0]. The pointers refer to the caller's strings, which outlive the
  // spawn call.
  std::vector<char*> argv{const_cast<char*>(binary.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + binary);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal has no exit code and gives -1. Both files are read before
  // `directory` is destroyed.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadWhole(outputPath), ReadWhole(errorPath)};
}
