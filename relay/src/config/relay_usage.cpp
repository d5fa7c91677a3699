/*
 * Puts the --help text together in one pass over the commands, which fills two strings side by
 * side: the usage lines for the top and the descriptions for the end. The fixed text and the
 * option table's own help go between them.
 */
#include <algorithm>

#include "config/option_table.h"
#include "config/relay_config.h"

std::string UsageText(const std::vector<CommandUsage>& commands) {
  std::string synopsis = "Usage: tessaro-relay [OPTION]...\n";
  std::string entries;
  for (const CommandUsage& command : commands) {
    // The unnamed command is the server, whose usage is the first line of the synopsis already.
    if (command.name.empty()) continue;
    // One line for each form of the command ("A | B").
    for (size_t start = 0; start <= command.usage.size();) {
      // For "A | B" the first bar is at 1 and gives "A"; start becomes 4, no further bar is found,
      // so the size 5 stands in and gives "B"; start is then 8 and the loop ends. A command with
      // an empty usage still gets one line, because 0 <= 0 lets the loop run once.
      const size_t bar = std::min(command.usage.find(" | ", start), command.usage.size());
      synopsis += "       tessaro-relay " + command.name + " " + command.usage.substr(start, bar - start) + "\n";
      start = bar + 3;
    }
    entries += HelpEntry("  " + command.name + " " + command.usage, command.what);
  }
  // Raw text is printed with the line breaks and spaces it has here. --help and --version are
  // written out by hand because CollectArguments handles them itself, before it asks the option
  // table.
  return synopsis + R"(The short-link relay of Tessaro: answers POST /url.php (form fields url and
type) with a short link, and redirects GET /<code> to the stored address,
counting one visit of the link per redirect. Its web pages: GET / to shorten
many addresses at once, GET /<code>+ for a link's visits; for scripts
POST /api/batch and GET /api/links/<code> (JSON). The public reports abuse
on GET /report or POST /api/report.

)" + OptionsHelp() + R"(  -h, --help                 show this text
      --version              show the relay's version

Type tokens are t.cn, dwz.cn and is.gd. A {secret} comes from the
environment variable TESSARO_RELAY_SECRET_<TOKEN> (e.g.
TESSARO_RELAY_SECRET_DWZ_CN) or from the config file, never from the command
line. GET /healthz answers "ok" while the database takes writes (503
otherwise), then "links: N/CAP", "storage: writable|failing|unreachable"
and "connections: N/CAP" (open connections of --max-connections).
GET /metrics gives the relay's figures to Prometheus, to this machine and to
--metrics-allow addresses only. SIGHUP reopens the --access-log file and
reloads what the relay reads from files; SIGTERM and SIGINT stop it.

export writes every link of the database (code, type, address, created,
visits per day) as one JSON line each, from one snapshot while relays keep
serving; import reads such lines into an empty or existing database,
skipping a line already there, reporting by its number a line whose code or
address is taken and a malformed one, and writing nothing of either.

The commands work on the database the relays use, with the same --db and
--config as the server. Links print one a line, tab-separated: code, type,
address, created, visits, active|blocked and the block's reason.
)" + entries;
}
