/*
 * Turns a command's arguments into a configuration or an exit status; help goes before version and
 * both before an error, and `config` is set only on success.
 */
#include "commands/command_call.h"

#include "core/relay_log.h"

std::optional<int> ParseRelayOptions(const CommandCall& call, RelayConfig& config) {
  const ParsedArguments parsed = ParseArguments(call.arguments, call.environment);
  if (parsed.helpWanted) {
    std::fputs(call.help.c_str(), call.out);
    return 0;
  }
  if (parsed.versionWanted) {
    std::fputs("tessaro-relay " TESSARO_VERSION "\n", call.out);
    return 0;
  }
  if (!parsed.error.empty()) {
    LogLine(parsed.error);
    return 2;
  }
  config = parsed.config;
  return std::nullopt;
}
