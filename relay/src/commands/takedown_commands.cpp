#include "commands/takedown_commands.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <optional>

#include "addresses/address_normalising.h"
#include "takedowns/abuse_desk.h"
#include "storage/postgres/connection_uri.h"
#include "wiring/store_setup.h"
#include "core/relay_log.h"
#include "core/terminal_text.h"
#include "core/utc_time.h"
#include "core/utf8_text.h"

namespace {

constexpr size_t DefaultFindLimit = 50;
constexpr size_t DefaultRecentCount = 20;
constexpr size_t MaxListed = 100000;

struct CommandLine {
  std::vector<std::string> words;  // after the command's name
  std::string reason;
  bool all = false;
  bool sameCreator = false;  // block: the links of CODE's creator
  bool creatorOf = false;    // find: CODE names a link, whose creator's links are listed
  size_t limit = DefaultFindLimit;
  std::vector<std::string> relayOptions;  // --db, --config and the others, for ParseArguments
};

struct Command {
  const char* name;
  const char* words;  // what it takes, for the usage text
  size_t minWords;
  size_t maxWords;
  const char* what;
};

const Command Commands[] = {
    {"block", "CODE... [--reason TEXT] | CODE --same-creator [--reason TEXT]", 1, MaxListed,
     "blocks the links (410 Gone on every relay within 2 s) and closes their reports; --same-creator: every "
     "link made by the client that made CODE, one a line"},
    {"unblock", "CODE...", 1, MaxListed, "lifts the blocks: the links redirect again"},
    {"reports", "[--all]", 0, 0, "the open reports (--all: the closed ones too), newest first"},
    {"show", "CODE", 1, 1,
     "one link: code, type, address, created, visits, state; then its creator mark and how many links share it"},
    {"find", "TEXT [--limit N] | --creator-of CODE [--limit N]", 1, 1,
     "links whose address holds TEXT, or whose host is TEXT or under it, newest first (default --limit 50); "
     "--creator-of: the links made by the client that made CODE"},
    {"recent", "[N]", 0, 1, "the newest N links (default 20)"},
};

const Command* FindCommand(const std::string& name) {
  const auto found = std::find_if(std::begin(Commands), std::end(Commands),
                                  [&name](const Command& command) { return name == command.name; });
  return found == std::end(Commands) ? nullptr : &*found;
}

bool ParseCount(const std::string& text, size_t& count) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  return error == std::errc() && end == text.data() + text.size() && count >= 1 && count <= MaxListed;
}

// Every text from the database is the public's or may be: escaped, it
// can neither split a field or a line nor act on the terminal.
std::string ListingLine(const LinkListing& link) {
  return TerminalText(link.code) + '\t' + TerminalText(link.type) + '\t' + TerminalText(link.address) + '\t' +
         FormatIsoTime(link.created) + '\t' + std::to_string(link.visits) + '\t' +
         (link.blocked ? "blocked" : "active") +
         (link.blocked && !link.blockReason.empty() ? '\t' + TerminalText(link.blockReason) : std::string());
}

std::string ReportLine(const AbuseReport& report) {
  return TerminalText(report.code) + '\t' + TerminalText(report.link.address) + '\t' +
         std::to_string(report.link.visits) + '\t' + FormatIsoTime(report.received) + '\t' +
         (report.open ? "open" : "closed") + '\t' + TerminalText(report.reason) + '\t' +
         TerminalText(report.contact) + '\t' + std::to_string(report.repeats);
}

// Splits the command's own words and options from the relay's options.
std::string SplitCommandLine(const std::vector<std::string>& arguments, CommandLine& line) {
  const std::string& name = arguments.front();
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    const auto value = [&](const char* option) -> std::optional<std::string> {
      const std::string prefix = std::string(option) + "=";
      if (argument.starts_with(prefix)) return argument.substr(prefix.size());
      if (argument == option && i + 1 < arguments.size()) return arguments[++i];
      return std::nullopt;
    };
    if (name == "block" && (argument == "--reason" || argument.starts_with("--reason="))) {
      const auto reason = value("--reason");
      if (!reason) return "--reason wants a text";
      if (reason->size() > MaxBlockReasonBytes || !IsPlainLine(*reason)) {
        return "--reason wants one line of UTF-8 text of at most 500 bytes, without controls or direction overrides";
      }
      line.reason = std::string(TrimWhiteSpace(*reason));
    } else if (name == "reports" && argument == "--all") {
      line.all = true;
    } else if (name == "block" && argument == "--same-creator") {
      line.sameCreator = true;
    } else if (name == "find" && argument == "--creator-of") {
      line.creatorOf = true;
    } else if (name == "find" && (argument == "--limit" || argument.starts_with("--limit="))) {
      const auto limit = value("--limit");
      if (!limit || !ParseCount(*limit, line.limit)) return "--limit wants 1 to 100000";
    } else if (argument.starts_with("--")) {
      line.relayOptions.push_back(argument);
      // The relay's options all take a value; ParseArguments checks them.
      if (argument.find('=') == std::string::npos && argument != "--help" && i + 1 < arguments.size()) {
        line.relayOptions.push_back(arguments[++i]);
      }
    } else {
      line.words.push_back(argument);
    }
  }
  return "";
}

std::string CheckCodes(const std::vector<std::string>& codes) {
  for (const std::string& code : codes) {
    if (ReportedCode(code) != code) return "not a code: " + TerminalText(code) + " (codes are 1 to 32 letters and digits)";
  }
  return "";
}

std::string Joined(const std::vector<std::string>& codes) {
  std::string text;
  for (const std::string& code : codes) text += (text.empty() ? "" : " ") + code;
  return text;
}

// The texts an address holding `text` is looked for by: as typed, and as
// the host it names in its canonical form ("例子.cn" as "xn--fsqu00a.cn").
std::vector<std::string> FindTexts(const std::string& text) {
  std::vector<std::string> texts{text};
  const auto address = NormaliseAddress("http://" + text + "/", {});
  if (address.ok() && address.value().host != text) texts.push_back(address.value().host);
  return texts;
}

void PrintReportsClosed(std::FILE* out, const BlockChange& change) {
  if (change.reportsClosed > 0) std::fprintf(out, "closed %lld report(s)\n", static_cast<long long>(change.reportsClosed));
}

void PrintChange(std::FILE* out, const char* done, const char* already, const BlockChange& change) {
  std::fprintf(out, "%s %zu link(s)%s%s\n", done, change.changed.size(), change.changed.empty() ? "" : ": ",
               Joined(change.changed).c_str());
  if (!change.unchanged.empty()) std::fprintf(out, "%s: %s\n", already, Joined(change.unchanged).c_str());
  PrintReportsClosed(out, change);
}

std::string CreatorLine(const CreatorMark& creator, TakedownStore& store) {
  switch (creator.state) {
    case CreatorMark::State::Kept: {
      const std::int64_t links = store.CountByCreator(creator.mark);
      return "creator " + creator.mark + ", " + std::to_string(links) + " link(s)";
    }
    case CreatorMark::State::Cleared:
      return "creator mark cleared (older than --creator-days)";
    case CreatorMark::State::None:
      break;
  }
  return "creator mark none (made with --creator-days 0, or before marks were kept)";
}

// block CODE --same-creator and find --creator-of CODE: the links that
// carry CODE's mark. A link without a mark changes nothing and says why.
int RunByCreator(const Command& command, const CommandLine& line, TakedownStore& store, std::FILE* out,
                 std::FILE* err) {
  const std::string& code = line.words.front();
  const auto creator = store.CreatorOf(code);
  if (!creator) {
    std::fprintf(err, "tessaro-relay %s: no link with code %s\n", command.name, code.c_str());
    return 1;
  }
  if (creator->state != CreatorMark::State::Kept) {
    std::fprintf(err, "tessaro-relay %s: %s: %s; nothing was %s\n", command.name, code.c_str(),
                 CreatorLine(*creator, store).c_str(), line.sameCreator ? "changed" : "found");
    return 1;
  }
  if (line.creatorOf) {
    for (const LinkListing& link : store.ByCreator(creator->mark, line.limit)) {
      std::fprintf(out, "%s\n", ListingLine(link).c_str());
    }
    return 0;
  }
  const BlockChange change = store.BlockByCreator(creator->mark, line.reason);
  for (const std::string& blocked : change.changed) std::fprintf(out, "%s\n", blocked.c_str());
  std::fprintf(out, "blocked %zu link(s) of creator %s\n", change.changed.size(), creator->mark.c_str());
  if (!change.unchanged.empty()) {
    std::fprintf(out, "blocked already: %zu link(s)\n", change.unchanged.size());
  }
  PrintReportsClosed(out, change);
  return 0;
}

int Run(const Command& command, const CommandLine& line, const RelayConfig& config, std::FILE* out, std::FILE* err) {
  const std::string name = command.name;
  if (name == "block" || name == "unblock" || name == "show" || line.creatorOf) {
    if (std::string error = CheckCodes(line.words); !error.empty()) {
      std::fprintf(err, "tessaro-relay %s: %s\n", command.name, error.c_str());
      return 1;
    }
  }
  if (!IsConnectionUri(config.databasePath)) {
    struct stat info {};
    if (stat(config.databasePath.c_str(), &info) != 0) {
      std::fprintf(err, "tessaro-relay %s: no database file %s (name the relay's with --db)\n", command.name,
                   config.databasePath.c_str());
      return 1;
    }
  }
  // The link store brings the database up to this relay's schema (all of
  // its tables) before the takedown store reads it.
  const auto links = MakeLinkStore(config);
  const auto store = MakeTakedownStore(config);
  if (line.sameCreator || line.creatorOf) return RunByCreator(command, line, *store, out, err);
  if (name == "block" || name == "unblock") {
    const BlockChange change = name == "block" ? store->Block(line.words, line.reason) : store->Unblock(line.words);
    if (!change.unknown.empty()) {
      std::fprintf(err, "tessaro-relay %s: no link with code %s; nothing was changed\n", command.name,
                   Joined(change.unknown).c_str());
      return 1;
    }
    if (name == "block") PrintChange(out, "blocked", "blocked already", change);
    else PrintChange(out, "unblocked", "not blocked", change);
    return 0;
  }
  if (name == "show") {
    const auto link = store->Show(line.words.front());
    if (!link) {
      std::fprintf(err, "tessaro-relay show: no link with code %s\n", line.words.front().c_str());
      return 1;
    }
    std::fprintf(out, "%s\n", ListingLine(*link).c_str());
    if (const auto creator = store->CreatorOf(link->code)) {
      std::fprintf(out, "%s\n", CreatorLine(*creator, *store).c_str());
    }
    return 0;
  }
  if (name == "reports") {
    store->ForEachReport(line.all, [out](const AbuseReport& report) {
      std::fprintf(out, "%s\n", ReportLine(report).c_str());
    });
    return 0;
  }
  std::vector<LinkListing> listed;
  if (name == "find") {
    listed = store->Find(FindTexts(line.words.front()), line.limit);
  } else {
    size_t count = DefaultRecentCount;
    if (!line.words.empty() && !ParseCount(line.words.front(), count)) {
      std::fprintf(err, "tessaro-relay recent: N wants 1 to 100000\n");
      return 2;
    }
    listed = store->Recent(count);
  }
  for (const LinkListing& link : listed) std::fprintf(out, "%s\n", ListingLine(link).c_str());
  return 0;
}

}  // namespace

bool IsTakedownCommand(const std::string& word) { return FindCommand(word) != nullptr; }

std::string TakedownUsageText() {
  std::string text =
      "Usage: tessaro-relay COMMAND [ARGUMENT]... [--db FILE|URI] [--config FILE]\n"
      "Taking abusive links down, on the database the relays use (the same --db\n"
      "and --config as the server). Links print one a line, tab-separated: code,\n"
      "type, address, created, visits, active|blocked and the block's reason.\n\n";
  for (const Command& command : Commands) {
    text += "  " + std::string(command.name) + " " + command.words + "\n      " + command.what + "\n";
  }
  return text;
}

int RunTakedownCommand(const std::vector<std::string>& arguments, const EnvironmentLookup& environment,
                       std::FILE* out, std::FILE* err) {
  const Command* command = FindCommand(arguments.front());
  CommandLine line;
  std::string error = SplitCommandLine(arguments, line);
  if (std::find(line.relayOptions.begin(), line.relayOptions.end(), "--help") != line.relayOptions.end()) {
    std::fputs(TakedownUsageText().c_str(), out);
    return 0;
  }
  if (error.empty() && (line.words.size() < command->minWords || line.words.size() > command->maxWords ||
                        (line.sameCreator && line.words.size() != 1))) {
    error = std::string("wants ") + command->words;
  }
  const ParsedArguments parsed = ParseArguments(line.relayOptions, environment);
  if (error.empty()) error = parsed.error;
  if (!error.empty()) {
    std::fprintf(err, "tessaro-relay %s: %s (see tessaro-relay %s --help)\n", command->name, error.c_str(),
                 command->name);
    return 2;
  }
  try {
    return Run(*command, line, parsed.config, out, err);
  } catch (const StorageError& failure) {
    std::fprintf(err, "tessaro-relay %s: %s\n", command->name,
                 OneLine(StoreFailureLine(parsed.config, failure.what())).c_str());
    return 1;
  }
}
