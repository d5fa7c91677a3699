/*
 * Asks for a password twice, checks that both entries agree and that the password is acceptable,
 * and only then prints its hash line to the command's output. A refusal goes to the error stream,
 * so redirected output holds the line or nothing.
 */
#include "commands/admin_password_command.h"

#include <stdexcept>

#include "admin/admin_password.h"
#include "commands/hidden_input.h"

namespace {

// The password's bytes are overwritten before their memory is given back.
void Wipe(std::string& text) {
  // Without volatile the compiler may drop these writes, as the text is not read again.
  volatile char* bytes = text.data();
  for (size_t i = 0; i < text.size(); ++i) bytes[i] = 0;
  text.clear();
}

int Refuse(const CommandCall& call, const std::string& why) {
  std::fprintf(call.err, "tessaro-relay admin-password: %s; nothing written\n", why.c_str());
  return 1;
}

}  // namespace

int RunAdminPassword(const CommandCall& call) {
  if (!call.arguments.empty()) {
    std::fprintf(call.err, "tessaro-relay admin-password takes no arguments (usage: tessaro-relay admin-password %s)\n",
                 call.usage.c_str());
    // 2 tells a wrong call from a refused password or a failed hash, which answer 1.
    return 2;
  }
  auto first = ReadHiddenLine(*call.in, call.err, "Admin password: ");
  auto second = first ? ReadHiddenLine(*call.in, call.err, "The same again: ") : std::nullopt;
  if (!first || !second) return Refuse(call, "the password must be given twice, one line each");
  const bool same = *first == *second;
  // Not needed once compared, so it is gone before the hash is made.
  Wipe(*second);
  if (!same) {
    Wipe(*first);
    return Refuse(call, "the two passwords differ");
  }
  if (const std::string problem = AdminPasswordProblem(*first); !problem.empty()) {
    Wipe(*first);
    return Refuse(call, problem);
  }
  try {
    const std::string line = HashAdminPassword(*first);
    Wipe(*first);
    std::fprintf(call.out, "%s\n", line.c_str());
  } catch (const std::runtime_error& error) {
    Wipe(*first);
    return Refuse(call, error.what());
  }
  return 0;
}
