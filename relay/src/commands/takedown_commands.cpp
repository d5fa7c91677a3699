/*
 * Runs the operator's takedown commands through one shared path. Each public function hands
 * RunOnStore a Shape (how many words, whether they are codes, how the database is opened) and an
 * action. RunOnStore splits the arguments, checks them, opens the store and calls the action,
 * which prints its result and answers the exit status. Errors go to call.err and results to
 * call.out, so a pipe carries only results. A StorageError thrown by an action or by opening the
 * store is caught in RunOnStore, so actions need not handle it.
 */
#include "commands/takedown_commands.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <map>
#include <memory>
#include <optional>

#include "core/ascii_text.h"
#include "core/relay_log.h"
#include "core/terminal_text.h"
#include "core/utc_time.h"
#include "screening/dnsbl_screen.h"
#include "takedowns/abuse_desk.h"
#include "takedowns/host_blocklist.h"
#include "takedowns/link_search.h"
#include "takedowns/operator_blocks.h"
#include "wiring/engine_setup.h"

namespace {

constexpr size_t DefaultFindLimit = 50;
constexpr size_t DefaultRecentCount = 20;
// Bounds both the counts ParseCount accepts and the number of codes one block, unblock or delete
// may name.
constexpr size_t MaxListed = 100000;
constexpr size_t DefaultRecheckDays = 30;

struct CommandLine {
  std::vector<std::string> words;  // after the command's name
  std::string reason;
  bool all = false;
  bool sameCreator = false;  // block: the links of CODE's creator
  bool creatorOf = false;    // find: CODE names a link, whose creator's links are listed
  bool text = false;         // find: TEXT anywhere in the address, not a host
  size_t limit = DefaultFindLimit;
  size_t sinceDays = DefaultRecheckDays;  // recheck
  // Null until RunOnStore has parsed the relay's options. It points into a local of RunOnStore and
  // is valid only while the action runs.
  const RelayConfig* config = nullptr;     // what the relay's options gave
  bool helpWanted = false;
  std::vector<std::string> relayOptions;  // --db, --config and the others, for ParseArguments
};

// What a command takes besides the relay's options, and how it opens the
// database.
struct Shape {
  size_t minWords;
  size_t maxWords;
  bool wordsAreCodes;
  EngineAccess access;
};

using Action = int (*)(const CommandCall&, const CommandLine&, TakedownStore&);

// Accepts a whole decimal number from 1 to MaxListed. "12x" fails because parsing stops before the
// end, "-1" and "" because no digits are found at the start. "0" and "100001" fail on the range
// but have been written to `count` by then, so a caller must not use `count` after false.
bool ParseCount(const std::string& text, size_t& count) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  return error == std::errc() && end == text.data() + text.size() && count >= 1 && count <= MaxListed;
}

// Every text from the database is the public's or may be: escaped, it
// can neither split a field or a line nor act on the terminal.
std::string ListingLine(const LinkListing& link) {
  // Six tab-separated fields, and a seventh with the reason only for a blocked link that has one.
  // Scripts can count on the first six.
  return TerminalText(link.code) + '\t' + TerminalText(link.type) + '\t' + TerminalText(link.address) + '\t' +
         FormatIsoTime(link.created) + '\t' + std::to_string(link.visits) + '\t' +
         (link.blocked ? "blocked" : "active") +
         (link.blocked && !link.blockReason.empty() ? '\t' + TerminalText(link.blockReason) : std::string());
}

std::string ReportLine(const AbuseReport& report) {
  // The field count is fixed at eight: an empty reason or contact still keeps its place between
  // tabs.
  return TerminalText(report.code) + '\t' + TerminalText(report.link.address) + '\t' +
         std::to_string(report.link.visits) + '\t' + FormatIsoTime(report.received) + '\t' +
         (report.open ? "open" : "closed") + '\t' + TerminalText(report.reason) + '\t' +
         TerminalText(report.contact) + '\t' + std::to_string(report.repeats);
}

// Splits the command's own words and options from the relay's options.
std::string SplitCommandLine(const CommandCall& call, CommandLine& line) {
  const std::string& name = call.name;
  const std::vector<std::string>& arguments = call.arguments;
  // Stops at the first bad option and answers its message, or an empty string if all went well.
  // Options are matched together with the command's name, so "--all" given to block is not taken
  // here but passed on with the relay's options.
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Takes both "--limit=5" and "--limit 5". The second form moves `i` past the value, so the
    // loop does not see it again as a word. Nothing is returned when the option is the last
    // argument and has no value.
    const auto value = [&](const char* option) -> std::optional<std::string> {
      const std::string prefix = std::string(option) + "=";
      if (argument.starts_with(prefix)) return argument.substr(prefix.size());
      if (argument == option && i + 1 < arguments.size()) return arguments[++i];
      return std::nullopt;
    };
    if (name == "block" && (argument == "--reason" || argument.starts_with("--reason="))) {
      const auto reason = value("--reason");
      if (!reason) return "--reason wants a text";
      const auto checked = CheckedBlockReason(*reason);
      if (!checked) {
        return "--reason wants one line of UTF-8 text of at most 500 bytes, without controls or direction overrides";
      }
      line.reason = *checked;
    } else if (name == "reports" && argument == "--all") {
      line.all = true;
    } else if (name == "block" && argument == "--same-creator") {
      line.sameCreator = true;
    } else if (name == "find" && argument == "--text") {
      line.text = true;
    } else if (name == "find" && argument == "--creator-of") {
      line.creatorOf = true;
    } else if (name == "recheck" && (argument == "--since" || argument.starts_with("--since="))) {
      const auto days = value("--since");
      // ParseCount alone would let through up to 100000, so the tighter bound for days is checked
      // after it.
      if (!days || !ParseCount(*days, line.sinceDays) || line.sinceDays > 3650) return "--since wants 1 to 3650 days";
    } else if (name == "find" && (argument == "--limit" || argument.starts_with("--limit="))) {
      const auto limit = value("--limit");
      if (!limit || !ParseCount(*limit, line.limit)) return "--limit wants 1 to 100000";
    } else if (argument == "--help") {
      line.helpWanted = true;
    } else if (argument.starts_with("--")) {
      line.relayOptions.push_back(argument);
      // The relay's options all take a value; ParseArguments checks them.
      if (argument.find('=') == std::string::npos && i + 1 < arguments.size()) {
        // The value goes along with its option: for "--db links.db", "links.db" would otherwise be
        // counted among the command's words. With "--db=links.db" the next argument is left alone.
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
    // A code passes only if ReportedCode gives it back unchanged. One it would alter is refused,
    // so that the command never acts on a code other than the one typed.
    if (ReportedCode(code) != code) {
      return "not a code: " + TerminalText(code) + " (codes are 1 to 32 letters and digits)";
    }
  }
  return "";
}

std::string Joined(const std::vector<std::string>& codes) {
  std::string text;
  // Puts a space before each code but the first: "a" and "b" give "a b", and an empty list gives
  // an empty text.
  for (const std::string& code : codes) text += (text.empty() ? "" : " ") + code;
  return text;
}

// Parses the command line, opens the takedown store on the database it
// names and runs `action` on it.
int RunOnStore(const CommandCall& call, const Shape& shape, Action action) {
  // Only the first error is kept, and it is printed once, before the database is opened. A bad
  // command line answers 2, while a malformed code answers 1, like a code that names no link.
  CommandLine line;
  std::string error = SplitCommandLine(call, line);
  // Looked at before the error, so a --help read ahead of a bad option still prints the help and
  // answers 0.
  if (line.helpWanted) {
    std::fputs(call.help.c_str(), call.out);
    return 0;
  }
  // With --same-creator the one code stands for all links of its creator, so "block A B
  // --same-creator" is refused although block otherwise takes many codes.
  if (error.empty() && (line.words.size() < shape.minWords || line.words.size() > shape.maxWords ||
                        (line.sameCreator && line.words.size() != 1))) {
    error = "wants " + call.usage;
  }
  // An empty text is in every address: it would list the whole store.
  if (error.empty() && call.name == "find" && TrimAsciiSpace(line.words.front()).empty()) {
    error = "wants a host or a text that is not empty";
  }
  const ParsedArguments parsed = ParseArguments(line.relayOptions, call.environment);
  if (error.empty()) error = parsed.error;
  if (!error.empty()) {
    std::fprintf(call.err, "tessaro-relay %s: %s (see tessaro-relay %s --help)\n", call.name.c_str(), error.c_str(),
                 call.name.c_str());
    return 2;
  }
  // The word of find is normally a host or a text, and only --creator-of makes it a code. Its
  // Shape therefore says false and the option is checked here.
  if (shape.wordsAreCodes || line.creatorOf) {
    if (std::string bad = CheckCodes(line.words); !bad.empty()) {
      std::fprintf(call.err, "tessaro-relay %s: %s\n", call.name.c_str(), bad.c_str());
      return 1;
    }
  }
  line.config = &parsed.config;
  // Opened outside the try block so that the handler can still ask the engine to word the failure.
  const auto engine = OpenEngine(parsed.config, shape.access);
  try {
    const auto store = engine->OpenTakedowns();
    return action(call, line, *store);
  } catch (const StorageError& failure) {
    const std::string said = OneLine(engine->FailureLine(failure.what()));
    std::fprintf(call.err, "tessaro-relay %s: %s\n", call.name.c_str(), said.c_str());
    return 1;
  }
}

void PrintReportsClosed(std::FILE* out, const BlockChange& change) {
  if (change.reportsClosed > 0) {
    std::fprintf(out, "closed %lld report(s)\n", static_cast<long long>(change.reportsClosed));
  }
}

int PrintChange(const CommandCall& command, const BlockChange& change, const char* done, const char* already) {
  // One unknown code is enough to report that nothing changed and answer 1. Codes already in the
  // wanted state are no failure: they are listed on a line of their own and the answer stays 0.
  if (!change.unknown.empty()) {
    std::fprintf(command.err, "tessaro-relay %s: no link with code %s; nothing was changed\n", command.name.c_str(),
                 Joined(change.unknown).c_str());
    return 1;
  }
  // Two changed codes print as "blocked 2 link(s): a b", none as "blocked 0 link(s)" without the
  // colon.
  std::fprintf(command.out, "%s %zu link(s)%s%s\n", done, change.changed.size(), change.changed.empty() ? "" : ": ",
               Joined(change.changed).c_str());
  if (!change.unchanged.empty()) std::fprintf(command.out, "%s: %s\n", already, Joined(change.unchanged).c_str());
  PrintReportsClosed(command.out, change);
  return 0;
}

int PrintListing(const CommandCall& command, const std::vector<LinkListing>& listed) {
  for (const LinkListing& link : listed) std::fprintf(command.out, "%s\n", ListingLine(link).c_str());
  return 0;
}

std::string CreatorLine(const CreatorMark& creator, TakedownStore& store) {
  switch (creator.state) {
    case CreatorMark::State::Kept: {
      // Only a kept mark costs a count in the store. The other states are answered without asking
      // it.
      const std::int64_t links = store.CountByCreator(creator.mark);
      return "creator " + TerminalText(creator.mark) + ", " + std::to_string(links) + " link(s)";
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
int ByCreator(const CommandCall& command, const CommandLine& line, TakedownStore& store) {
  const std::string& code = line.words.front();
  // Blocking reads the mark in the same call as the block, as the admin
  // page's button does; finding reads it alone.
  const CreatorBlock block = line.sameCreator ? BlockLinksOfCreator(store, code, line.reason)
                                              : CreatorBlock{store.CreatorOf(code), {}};
  const auto& creator = block.creator;
  if (!creator) {
    std::fprintf(command.err, "tessaro-relay %s: no link with code %s\n", command.name.c_str(), code.c_str());
    return 1;
  }
  // Without a kept mark there is nothing to match other links by, so the command ends with 1 and
  // says which case it is.
  if (creator->state != CreatorMark::State::Kept) {
    std::fprintf(command.err, "tessaro-relay %s: %s: %s; nothing was %s\n", command.name.c_str(), code.c_str(),
                 CreatorLine(*creator, store).c_str(), line.sameCreator ? "changed" : "found");
    return 1;
  }
  if (line.creatorOf) return PrintListing(command, store.ByCreator(creator->mark, line.limit));
  const BlockChange& change = block.change;
  // One code a line, unlike PrintChange: a creator may have many links, and the codes were not
  // typed by the operator.
  for (const std::string& blocked : change.changed) std::fprintf(command.out, "%s\n", TerminalText(blocked).c_str());
  std::fprintf(command.out, "blocked %zu link(s) of creator %s\n", change.changed.size(),
               TerminalText(creator->mark).c_str());
  if (!change.unchanged.empty()) {
    std::fprintf(command.out, "blocked already: %zu link(s)\n", change.unchanged.size());
  }
  PrintReportsClosed(command.out, change);
  return 0;
}

int Block(const CommandCall& command, const CommandLine& line, TakedownStore& store) {
  if (line.sameCreator) return ByCreator(command, line, store);
  return PrintChange(command, store.Block(line.words, line.reason), "blocked", "blocked already");
}

int Unblock(const CommandCall& command, const CommandLine& line, TakedownStore& store) {
  return PrintChange(command, store.Unblock(line.words), "unblocked", "not blocked");
}

int Delete(const CommandCall& command, const CommandLine& line, TakedownStore& store) {
  const DeleteChange change = store.Delete(line.words);
  // As in PrintChange, an unknown code means nothing was deleted, while codes deleted earlier are
  // only mentioned and still answer 0.
  if (!change.unknown.empty()) {
    std::fprintf(command.err, "tessaro-relay delete: no link with code %s; nothing was deleted\n",
                 Joined(change.unknown).c_str());
    return 1;
  }
  std::fprintf(command.out, "deleted %zu link(s)%s%s\n", change.deleted.size(), change.deleted.empty() ? "" : ": ",
               Joined(change.deleted).c_str());
  if (!change.deletedBefore.empty()) {
    std::fprintf(command.out, "deleted already: %s\n", Joined(change.deletedBefore).c_str());
  }
  return 0;
}

// The links created or visited in the last --since days whose hosts a
// --dnsbl zone lists now, blocked with the reason "dnsbl ZONE": each
// distinct host looked up once, all of them in parallel.
int Recheck(const CommandCall& command, const CommandLine& line, TakedownStore& store) {
  // Checked here because the zones come from the relay's options, which the Shape says nothing
  // about.
  if (line.config->dnsblZones.empty()) {
    std::fprintf(command.err, "tessaro-relay recheck: wants at least one --dnsbl ZONE\n");
    return 2;
  }
  const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  const auto since = now - std::chrono::days(line.sinceDays);
  const std::vector<LinkAddress> links =
      store.LinksActiveSince(since, FormatDay(std::chrono::floor<std::chrono::days>(since + line.config->zoneOffset)));
  DnsblScreen screen(DnsblSettings{line.config->dnsblZones, line.config->dnsServer});
  std::map<std::string, std::vector<const LinkAddress*>, std::less<>> byHost;
  // The map holds pointers into `links`, which must stay alive and unchanged until the codes are
  // collected.
  for (const LinkAddress& link : links) byHost[std::string(HostOfAddress(link.address))].push_back(&link);
  // All lookups are started before the first verdict is asked for. Merging this loop with the next
  // would make each host wait for the one before it.
  for (const auto& entry : byHost) screen.Prefetch(entry.first);
  std::map<std::string, std::vector<std::string>> codesByZone;
  std::size_t unanswered = 0;
  for (const auto& [host, linksOfHost] : byHost) {
    const DnsblVerdict verdict = screen.Verdict(host);
    // Adds 1 when the comparison is true. An unanswered host is counted and reported but its links
    // are not blocked, and the exit status stays 0.
    unanswered += verdict.kind == DnsblVerdict::Kind::Unanswered;
    if (verdict.kind != DnsblVerdict::Kind::Listed) continue;
    for (const LinkAddress* link : linksOfHost) codesByZone[verdict.zone].push_back(link->code);
  }
  std::size_t blocked = 0;
  for (const auto& [zone, codes] : codesByZone) {
    // Blocked zone by zone because the reason names the zone. Only codes that changed are printed
    // and counted, so running the command again does not report links blocked before.
    const BlockChange change = store.Block(codes, "dnsbl " + zone);
    for (const std::string& code : change.changed) std::fprintf(command.out, "%s\tdnsbl %s\n", code.c_str(), zone.c_str());
    blocked += change.changed.size();
  }
  std::fprintf(command.out, "looked up %zu host(s) of %zu link(s), blocked %zu link(s)\n", byHost.size(),
               links.size(), blocked);
  if (unanswered > 0) std::fprintf(command.err, "tessaro-relay recheck: %zu host(s) went unanswered\n", unanswered);
  return 0;
}

int Reports(const CommandCall& command, const CommandLine& line, TakedownStore& store) {
  // Reports are printed as the store hands them over, not gathered in a list first.
  store.ForEachReport(line.all, [&command](const AbuseReport& report) {
    std::fprintf(command.out, "%s\n", ReportLine(report).c_str());
  });
  return 0;
}

int Show(const CommandCall& command, const CommandLine& line, TakedownStore& store) {
  const auto link = store.Show(line.words.front());
  if (!link) {
    std::fprintf(command.err, "tessaro-relay show: no link with code %s\n", line.words.front().c_str());
    return 1;
  }
  PrintListing(command, {*link});
  // A separate read after the listing: if it finds no link, the creator line is left out and the
  // command still answers 0.
  if (const auto creator = store.CreatorOf(link->code)) {
    std::fprintf(command.out, "%s\n", CreatorLine(*creator, store).c_str());
  }
  return 0;
}

int Find(const CommandCall& command, const CommandLine& line, TakedownStore& store) {
  // Takes precedence over --text when both are given.
  if (line.creatorOf) return ByCreator(command, line, store);
  const std::string& wanted = line.words.front();
  if (line.text) return PrintListing(command, FindLinksHolding(store, wanted, line.limit));
  const auto found = FindLinksOfHost(store, wanted, line.limit);
  // No result means the word is not a host name and answers 2. A valid host without links gives an
  // empty list, which prints nothing and answers 0.
  if (!found) {
    std::fprintf(command.err,
                 "tessaro-relay find: %s is no host name (find --text TEXT looks for it anywhere in the addresses)\n",
                 TerminalText(wanted).c_str());
    return 2;
  }
  return PrintListing(command, *found);
}

int Recent(const CommandCall& command, const CommandLine& line, TakedownStore& store) {
  size_t count = DefaultRecentCount;
  if (!line.words.empty() && !ParseCount(line.words.front(), count)) {
    std::fprintf(command.err, "tessaro-relay recent: N wants 1 to 100000\n");
    return 2;
  }
  return PrintListing(command, store.Recent(count));
}

}  // namespace

// Commands that change links ask for EngineAccess::Existing, and only the listing ones for
// ReadOnly.
int RunBlock(const CommandCall& call) { return RunOnStore(call, {1, MaxListed, true, EngineAccess::Existing}, Block); }
int RunUnblock(const CommandCall& call) {
  return RunOnStore(call, {1, MaxListed, true, EngineAccess::Existing}, Unblock);
}
int RunDelete(const CommandCall& call) {
  return RunOnStore(call, {1, MaxListed, true, EngineAccess::Existing}, Delete);
}
// The lists only read: they open the database read-only, so that they
// work where the user may read the database but not write it.
int RunRecheck(const CommandCall& call) {
  return RunOnStore(call, {0, 0, false, EngineAccess::Existing}, Recheck);
}
int RunReports(const CommandCall& call) { return RunOnStore(call, {0, 0, false, EngineAccess::ReadOnly}, Reports); }
int RunShow(const CommandCall& call) { return RunOnStore(call, {1, 1, true, EngineAccess::ReadOnly}, Show); }
int RunFind(const CommandCall& call) { return RunOnStore(call, {1, 1, false, EngineAccess::ReadOnly}, Find); }
int RunRecent(const CommandCall& call) { return RunOnStore(call, {0, 1, false, EngineAccess::ReadOnly}, Recent); }
