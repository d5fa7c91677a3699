#include "commands/hidden_input.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The terminal's settings while echo is off, for a signal that ends the
// command to put back: a Ctrl-C at the prompt must not leave the shell
// without echo.
termios savedSettings{};
constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void RestoreAndEnd(int signal) {
  tcsetattr(STDIN_FILENO, TCSANOW, &savedSettings);
  ::signal(signal, SIG_DFL);
  raise(signal);
}

}  // namespace

std::optional<std::string> ReadHiddenLine(std::istream& in, std::FILE* err, const char* prompt) {
  const bool terminal = isatty(STDIN_FILENO) == 1 && tcgetattr(STDIN_FILENO, &savedSettings) == 0;
  if (terminal) {
    for (const int signal : EndingSignals) ::signal(signal, RestoreAndEnd);
    // Echo goes off before the prompt shows, so that nothing typed after
    // it is ever echoed, and nothing typed after it is dropped by the
    // change either.
    termios quiet = savedSettings;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    quiet.c_lflag |= ECHONL;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    std::fputs(prompt, err);
    std::fflush(err);
  }
  std::string line;
  const bool got = static_cast<bool>(std::getline(in, line));
  if (terminal) {
    tcsetattr(STDIN_FILENO, TCSANOW, &savedSettings);
    for (const int signal : EndingSignals) ::signal(signal, SIG_DFL);
  }
  if (!got) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}
