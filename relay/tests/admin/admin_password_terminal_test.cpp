// tessaro-relay admin-password at a terminal (a pseudo-terminal the test
// holds, as a person's would be): it asks twice, and nothing typed shows
// on the screen, only the hash line it prints.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "relay_process.h"

namespace {

using namespace std::chrono_literals;

// What the terminal shows until `wanted` is among it or `bound` has passed.
bool ReadUntil(int terminal, std::string& shown, const std::string& wanted, std::chrono::milliseconds bound) {
  const auto giveUp = std::chrono::steady_clock::now() + bound;
  while (shown.find(wanted) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd ready{terminal, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[512];
    const ssize_t n = read(terminal, buffer, sizeof buffer);
    if (n <= 0) return false;
    shown.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

// The command on a new pseudo-terminal, whose other end is `terminal`.
pid_t StartAtTerminal(int& terminal) {
  const std::string binary = RelayBinary();
  const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (child == 0) {
    execl(binary.c_str(), binary.c_str(), "admin-password", static_cast<char*>(nullptr));
    _exit(127);
  }
  return child;
}

TEST(AdminPasswordAtATerminal, AsksTwiceWithoutEcho) {
  int terminal = -1;
  const pid_t child = StartAtTerminal(terminal);
  ASSERT_GE(child, 0);
  std::string shown;
  ASSERT_TRUE(ReadUntil(terminal, shown, "Admin password: ", 10s)) << shown;
  const std::string typed = "geheimes Wort 42\n";
  ASSERT_EQ(write(terminal, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  ASSERT_TRUE(ReadUntil(terminal, shown, "The same again: ", 10s)) << shown;
  ASSERT_EQ(write(terminal, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  ASSERT_TRUE(ReadUntil(terminal, shown, "$argon2id$", 10s)) << shown;
  ReadUntil(terminal, shown, "\n", 10s);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The rest of the line, up to the child's end.
  for (std::string more; ReadUntil(terminal, more, "\r\n", 1s);) shown += more;
  close(terminal);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
  EXPECT_EQ(shown.find("geheimes"), std::string::npos) << shown;
}

// A Ctrl-C at the prompt ends the command and gives the terminal its echo back.
TEST(AdminPasswordAtATerminal, AnInterruptLeavesTheEchoOn) {
  int terminal = -1;
  const pid_t child = StartAtTerminal(terminal);
  ASSERT_GE(child, 0);
  std::string shown;
  ASSERT_TRUE(ReadUntil(terminal, shown, "Admin password: ", 10s)) << shown;
  termios during{};
  ASSERT_EQ(tcgetattr(terminal, &during), 0);
  EXPECT_EQ(during.c_lflag & ECHO, 0u) << "no echo at the prompt";
  kill(child, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
  termios after{};
  ASSERT_EQ(tcgetattr(terminal, &after), 0);
  EXPECT_NE(after.c_lflag & ECHO, 0u);
  close(terminal);
}

}  // namespace
