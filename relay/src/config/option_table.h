// The relay's command-line options as one table: each row names an
// option, what its value looks like, what it accepts and what it sets.
// Parsing, its error lines and --help all come from the rows, so that a
// range is written once; the defaults --help names come from a default-made
// RelayConfig, so that a default is written once too.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/relay_config.h"

// Reads an option's value into the config: "" on success, else the reason
// as it follows "--name" in the error line ("wants 1 to 1024", ": why").
using OptionSetter = std::function<std::string(RelayConfig&, const std::string&)>;

// The option's value in a config as --help writes it: "{default}" in the
// help is what it answers for a default-made config ("" reads "none").
using OptionShower = std::function<std::string(const RelayConfig&)>;

struct OptionRule {
  OptionSetter set;
  std::string accepts;  // "1 to 1024", "yes or no": the error line and {accepts} in the help
  OptionShower shows{};
};

// One way of writing an option in --help; an option may have several
// (--db FILE and --db postgresql://...).
struct OptionUsage {
  std::string_view value;  // the value's shape: "N", "HOST:PORT"
  std::string_view help;   // "{accepts}" and "{default}" stand for the rule's `accepts` and `shows`
};

struct OptionRow {
  std::string_view name;  // without "--"
  OptionRule rule;
  std::vector<OptionUsage> usages;
};

// Every option of the relay, in the order --help lists them.
std::span<const OptionRow> RelayOptions();

// The row of `name`, or nullptr.
const OptionRow* FindOption(std::string_view name);

// Sets `row`'s option to `value`: "" or the one line for the operator.
std::string ApplyOption(const OptionRow& row, RelayConfig& config, const std::string& value);

// The default of `row`'s option as --help names it, from a default-made
// RelayConfig: "none" where it holds nothing, "" for an option without one.
std::string OptionDefault(const OptionRow& row);

// The same default as a value the option takes ("127.0.0.1:80"), for the
// example configuration file; "" where it is no value of its own (none,
// one per core).
std::string OptionDefaultValue(const OptionRow& row);

// The help of one way of writing `row`, its {accepts} and {default} filled in.
std::string UsageHelp(const OptionRow& row, const OptionUsage& usage);

// Appends `text` to `out` word by word in lines of at most `width`: the
// first line starts with `line`, the others with `indent`.
void AppendWrapped(std::string& out, std::string line, std::string_view text, std::string_view indent,
                   size_t width);

// The options' part of --help, one block per usage, wrapped for a terminal.
std::string OptionsHelp();

// One entry of --help: `head` in the left column and `text` wrapped beside
// it, or below it when `head` is too wide for the column.
std::string HelpEntry(const std::string& head, std::string_view text);

// "TOKEN=VALUE" split at the first '='; false when there is no token.
bool SplitTokenAndValue(const std::string& text, std::string& token, std::string& value);
