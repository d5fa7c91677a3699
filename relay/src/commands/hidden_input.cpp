#include "commands/hidden_input.h"

#include <termios.h>
#include <unistd.h>

std::optional<std::string> ReadHiddenLine(std::istream& in, std::FILE* err, const char* prompt) {
  termios saved{};
  const bool terminal = isatty(STDIN_FILENO) == 1 && tcgetattr(STDIN_FILENO, &saved) == 0;
  if (terminal) {
    // Echo goes off before the prompt shows, so that nothing typed after
    // it is ever echoed, and nothing typed after it is dropped by the
    // change either.
    termios quiet = saved;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    quiet.c_lflag |= ECHONL;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    std::fputs(prompt, err);
    std::fflush(err);
  }
  std::string line;
  const bool got = static_cast<bool>(std::getline(in, line));
  if (terminal) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  if (!got) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}
