// tessaro-relay: the short-link relay that the Tessaro program posts to,
// and the operator's commands beside it, all run from one table.
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "commands/admin_password_command.h"
#include "commands/archive_commands.h"
#include "commands/command_call.h"
#include "commands/serve_command.h"
#include "commands/takedown_commands.h"
#include "config/relay_config.h"

namespace {

// One command: main finds it by `name`, hands it `usage` in the call and returns what `run`
// returns as the exit status; HelpText lists `what` beside the other two.
struct CommandRow {
  const char* name;  // the first argument; empty for the server, which runs when no name matches
  CommandRunner run;
  const char* usage;  // what it takes after its name
  const char* what;
};

// The server's row must stay first, since RowOf falls back to index 0. The help takes its rows in
// this order.
const CommandRow Commands[] = {
    {"", RunServer, "[OPTION]...", "serves the links"},
    {"block", RunBlock, "CODE... [--reason TEXT] | CODE --same-creator [--reason TEXT]",
     "blocks the links (410 Gone on every relay within 2 s) and closes their reports; --same-creator: every "
     "link made by the client that made CODE, one a line"},
    {"unblock", RunUnblock, "CODE...", "lifts the blocks: the links redirect again"},
    {"delete", RunDelete, "CODE...",
     "removes the links with their visits, blocks and reports for good, for a legal request (404 on every "
     "relay within 2 s); their codes are never minted again"},
    {"recheck", RunRecheck, "[--since DAYS] --dnsbl ZONE... [--dns-server ...]",
     "looks up again the hosts of the links created or visited in the last DAYS (default 30) and blocks "
     "those a --dnsbl zone lists now, with the reason \"dnsbl ZONE\""},
    {"reports", RunReports, "[--all]", "the open reports (--all: the closed ones too), newest first"},
    {"show", RunShow, "CODE",
     "one link: code, type, address, created, visits, state; then its creator mark and how many links share it"},
    {"find", RunFind, "HOST | --text TEXT | --creator-of CODE [--limit N]",
     "links whose host is HOST or a name under it (bank.example: www.bank.example, not notbank.example), newest "
     "first (default --limit 50); --text: links whose address holds TEXT anywhere; --creator-of: the links made by "
     "the client that made CODE"},
    {"recent", RunRecent, "[N]", "the newest N links (default 20)"},
    {"export", RunExport, "[--db FILE|URI] > links.jsonl", "every link of the database as JSON lines"},
    {"admin-password", RunAdminPassword, "> FILE",
     "reads the admin's password twice (from the terminal without echo, or two lines of standard input) and prints "
     "the Argon2id line for --admin-password-file"},
    {"import", RunImport, "[--db FILE|URI] < links.jsonl",
     "links from JSON lines into the database; an address a post would refuse (--public-base, --blocklist) or "
     "not in the stored form is reported by its line and not written"},
};

// `block abc` gives the row of block; an option or a misspelt command matches no name and gives
// the server's row, as does an empty argument list. The reference points into the static table, so
// it stays valid when main changes `arguments`.
const CommandRow& RowOf(const std::vector<std::string>& arguments) {
  if (!arguments.empty()) {
    for (const CommandRow& row : Commands) {
      if (arguments.front() == row.name) return row;
    }
  }
  return Commands[0];
}

// Built from the table itself, so a row added there reaches the help without a change here.
std::string HelpText() {
  std::vector<CommandUsage> usages;
  for (const CommandRow& row : Commands) usages.push_back({row.name, row.usage, row.what});
  return UsageText(usages);
}

// An unset variable gives nothing, while one set to an empty text gives an empty string, so a
// caller can tell them apart. The value is copied, as the buffer getenv returns may be altered by
// a later change of the environment.
std::optional<std::string> FromEnvironment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  const CommandRow& row = RowOf(arguments);
  CommandCall call;
  call.name = row.name;
  // A command's own name is taken off: `block abc --reason spam` leaves `abc --reason spam`. For
  // the server nothing is removed, because its first argument, if there is one, is already meant
  // for it.
  if (!call.name.empty()) arguments.erase(arguments.begin());
  call.arguments = std::move(arguments);
  call.environment = FromEnvironment;
  call.in = &std::cin;
  call.usage = row.usage;
  call.help = HelpText();
  return row.run(call);
}
