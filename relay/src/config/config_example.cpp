/*
 * Builds the example configuration from a fixed heading and the same option table that describes
 * the options elsewhere, so a new row appears here without an edit. Options follow in the table's
 * order, with their help as comments and one commented-out setting each.
 */
#include "config/config_example.h"

#include <string_view>

#include "config/option_table.h"

namespace {

constexpr size_t CommentWidth = 76;
constexpr std::string_view CommentIndent = "#   ";

// Each line must start with "#", or the config reader would take it as a setting or reject it. The
// final newline lets the version lines follow as part of the same comment block.
constexpr std::string_view Heading = R"(# tessaro-relay's configuration, read by tessaro-relay.service and by every
# instance of tessaro-relay@.service (--config /etc/tessaro-relay/relay.conf).
# One "name = value" a line, the names being the long options without "--";
# a line that starts with "#" is a comment; an option given on a unit's
# command line wins over this file.
#
# Every option is listed below with its help and, commented out, its
# default: remove the "#" of a line and change its value to set it.
#
# One relay on its own (tessaro-relay.service) facing the users on port 80:
#   listen = 0.0.0.0:80
#   db = /var/lib/tessaro-relay/links.db
#   public-base = http://relay.example.com/
# One relay behind nginx on the same machine (the example site in
# /usr/share/doc/tessaro-relay/examples/nginx-relay.conf, its upstream
# naming 127.0.0.1:8081 alone):
#   listen = 127.0.0.1:8081
#   trusted-proxy = 127.0.0.1
#   db = /var/lib/tessaro-relay/links.db
#   public-base = http://relay.example.com/
# Several relays (tessaro-relay@8081 and so on; the unit gives each its
# --listen and --trusted-proxy) share one PostgreSQL database:
#   db = postgresql://tessaro_relay@db.example/links?sslmode=verify-full
#   public-base = http://relay.example.com/
# Keys of upstream services go in /etc/tessaro-relay/secrets.env as
# TESSARO_RELAY_SECRET_<TOKEN>=... lines (mode 600, the units'
# EnvironmentFile), and a PostgreSQL password in /etc/tessaro-relay/pgpass
# (the template unit's credential): never in this file, which every user
# of the machine may read.
)";

}  // namespace

std::string ConfigFileExample(const std::string& version) {
  std::string out(Heading);
  out += "#\n# Options of tessaro-relay " + version + ".\n";
  for (const OptionRow& row : RelayOptions()) {
    // A file that names another file to read first has nothing to add.
    if (row.name == "config") continue;
    out += "\n";
    // An option with several usages gets its help for each of them, but only one setting line
    // below.
    for (const OptionUsage& usage : row.usages) {
      out += "# --" + std::string(row.name) + " " + std::string(usage.value) + "\n";
      AppendWrapped(out, std::string(CommentIndent), UsageHelp(row, usage), CommentIndent, CommentWidth);
    }
    const std::string byDefault = OptionDefaultValue(row);
    // Falls back to the first usage's value when there is no default, so a row needs at least one
    // usage. For a row "limit", a default of 50 gives "#limit = 50"; no default and the value N
    // give "#limit = N".
    out += "#" + std::string(row.name) + " = " + (byDefault.empty() ? std::string(row.usages.front().value) : byDefault) + "\n";
  }
  return out;
}
