/*
 * Turns option values given as text into fields of a RelayConfig and writes the help text about
 * them, both from one table of rows. Rows() builds that table on first use and keeps it; a row
 * joins a setter, a phrase for what it accepts, an optional shower and its ways of writing. A
 * caller finds a row with FindOption and hands it with the text to ApplyOption, which runs the
 * setter and words a refusal. The help goes the other way: OptionsHelp walks the rows, and the
 * showers run on a default-made config to fill in the defaults. Setters check the text before they
 * write, so a refused value leaves the config as it was.
 */
#include "config/option_table.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <set>
#include <type_traits>
#include <utility>
#include <vector>

#include "addresses/address_normalising.h"
#include "addresses/forwarded_client.h"
#include "core/ascii_text.h"
#include "core/zone_time.h"
#include "screening/dnsbl_names.h"
#include "server/server_settings.h"
#include "service/code_minting.h"
#include "service/type_tokens.h"
#include "storage/postgres/connection_uri.h"
#include "takedowns/abuse_desk.h"
#include "takedowns/listed_hosts.h"

namespace {

// True when the whole of `text` is a number from `low` to `high`, both included. `number` may
// already hold the parsed value when the range check fails, so callers must use it only after
// true.
template <class Number>
bool ParseNumber(const std::string& text, Number& number, Number low, Number high) {
  // std::from_chars takes no leading space and no '+', and a '-' only for signed types, so "-1"
  // for a size_t is refused here and does not wrap round to a huge value.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // Empty text and overflow come back as an error code. The `end` check refuses trailing text:
  // "10x" parses as 10 but stops one character early.
  return error == std::errc() && end == text.data() + text.size() && number >= low && number <= high;
}

// "0 (off) to 100000", "1 to 1024".
template <class Number>
std::string RangeText(Number low, Number high, std::string_view lowMeans, std::string_view unit) {
  // `lowMeans` explains the lowest value and `unit` the whole range: 100, 15000, "" and "ms" give
  // "100 to 15000 (ms)".
  std::string text = std::to_string(low);
  if (!lowMeans.empty()) text += " (" + std::string(lowMeans) + ")";
  text += " to " + std::to_string(high);
  if (!unit.empty()) text += " (" + std::string(unit) + ")";
  return text;
}

// The field that `member` names, of the config or of its client limits.
template <class Config, class Owner, class Field>
auto& FieldOf(Config& config, Field Owner::*member) {
  // The branch has to be chosen at compile time, since a pointer to a ServiceLimits member cannot
  // be applied to a RelayConfig and the other way round. `Config` may be deduced as const, so
  // setters get a writable reference and showers a read-only one.
  if constexpr (std::is_same_v<Owner, ServiceLimits>) {
    return config.limits.*member;
  } else {
    return config.*member;
  }
}

// A whole number from `low` to `high`, read as Number and stored in the
// field (which may be of another type: a rate is a double).
template <class Number, class Owner, class Field>
OptionRule WholeNumber(Field Owner::*member, Number low, Number high, std::string_view lowMeans = "") {
  // Built once and copied into the setter, so the error line and {accepts} in the help show the
  // same range. The lambdas outlive this call inside the table, hence captures by value.
  std::string accepts = RangeText(low, high, lowMeans, "");
  // The shower casts the field back to Number before printing: a double field holding 50 reads
  // "50", not "50.000000", and is text that the setter would take again.
  return {[member, low, high, accepts](RelayConfig& config, const std::string& text) -> std::string {
            // Parsed into a local first, so that a number out of range never reaches the config.
            Number number{};
            if (!ParseNumber(text, number, low, high)) return "wants " + accepts;
            // The cast is to the field's own type, which may differ from Number. The bounds in the
            // row must therefore fit the field as well.
            FieldOf(config, member) = static_cast<Field>(number);
            return "";
          },
          accepts,
          [member](const RelayConfig& config) { return std::to_string(static_cast<Number>(FieldOf(config, member))); }};
}

// A duration in `Unit`s (seconds, milliseconds).
template <class Unit>
OptionRule Duration(Unit RelayConfig::*member, int low, int high, std::string_view unitName = "") {
  // `unitName` is only text for the help and the error line. What a count means comes from the
  // field's type, so the two must be kept in step in the row.
  std::string accepts = RangeText(low, high, "", unitName);
  return {[member, low, high, accepts](RelayConfig& config, const std::string& text) -> std::string {
            int count = 0;
            if (!ParseNumber(text, count, low, high)) return "wants " + accepts;
            // The count is taken in the field's own unit without conversion: "30" for a field in
            // seconds is 30 s, for one in milliseconds 30 ms.
            config.*member = Unit(count);
            return "";
          },
          accepts, [member](const RelayConfig& config) { return std::to_string((config.*member).count()); }};
}

// Takes exactly "yes" or "no" in lower case. The shower answers with the same two words, so a
// shown default is also a value that the setter accepts.
template <class Owner>
OptionRule YesNo(bool Owner::*member) {
  return {[member](RelayConfig& config, const std::string& text) -> std::string {
            if (text != "yes" && text != "no") return "wants yes or no";
            FieldOf(config, member) = text == "yes";
            return "";
          },
          "yes or no", [member](const RelayConfig& config) { return FieldOf(config, member) ? "yes" : "no"; }};
}

// `rule`, its value in the help shown by `shows`.
OptionRule Shown(OptionRule rule, OptionShower shows) {
  // Only the shower is replaced; the setter and the accepted range stay those of `rule`. It serves
  // fields in which 0 means "not set", a value the option's own range does not include.
  rule.shows = std::move(shows);
  return rule;
}

// Entries of a set or list, "a, b"; "" when there are none.
template <class Entries>
std::string Listed(const Entries& entries) {
  // The separator goes in front of an entry once there is text, so one entry stands alone and
  // nothing has to be trimmed at the end.
  std::string text;
  for (const std::string& entry : entries) text += (text.empty() ? "" : ", ") + entry;
  return text;
}

// One value for every type token, or each token's.
std::string PerToken(const RelayConfig& config, const std::function<std::string(const TypeSettings&)>& valueOf) {
  // A set keeps one copy of equal values, so its size tells whether the tokens agree. If all give
  // "local" the answer is "local"; if one differs it is the longer form, "t.cn=local, " and so on.
  // With no tokens at all the set is empty and so is the answer.
  std::set<std::string> values;
  std::string each;
  for (const auto& [token, settings] : config.types) {
    values.insert(valueOf(settings));
    each += (each.empty() ? "" : ", ") + token + "=" + valueOf(settings);
  }
  return values.size() == 1 ? *values.begin() : each;
}

// Joins the tokens for the error line: a comma between them, but " and " before the last, so that
// three read as "a, b and c".
std::string TokenList() {
  std::string list;
  for (size_t i = 0; i < TypeTokens.size(); ++i) {
    // The first entry gets no separator; `i + 1 == size` picks out the last one.
    if (i > 0) list += i + 1 == TypeTokens.size() ? " and " : ", ";
    list += TypeTokens[i];
  }
  return list;
}

// "TOKEN=VALUE" split at the first '=', the token one of the three.
std::string SplitTokenValue(const std::string& text, std::string& token, std::string& value,
                            const std::string& wants) {
  // Text without '=' or with nothing before it gets the caller's `wants` line. The value may still
  // be empty here, as in "t.cn=", so callers have to check it themselves.
  if (!SplitTokenAndValue(text, token, value)) return wants;
  // `token` and `value` are already filled in when this refusal is returned; callers must go by
  // the returned text, not by them.
  if (!IsTypeToken(token)) return token + ": unknown type token (the type tokens are " + TokenList() + ")";
  return "";
}

// "TOKEN=URL" for one token, or a bare URL for every token.
std::string SetPublicBase(RelayConfig& config, const std::string& text) {
  // The scheme has to be tested before any split: a bare URL may hold a '=' of its own, and the
  // text in front of it would be taken for a token.
  const bool forAll = text.starts_with("http://") || text.starts_with("https://");
  // `base` starts as the whole text, which is right for a bare URL; the split overwrites it for
  // TOKEN=URL.
  std::string token, base = text;
  if (!forAll) {
    const std::string error =
        SplitTokenValue(text, token, base, "wants URL or TOKEN=URL, e.g. t.cn=http://127.0.0.1:8086/");
    if (!error.empty()) return error;
  }
  const auto address = NormaliseAddress(base, {});
  if (!address.ok() || base.find_first_of("?#") != std::string::npos || base.find("://") == std::string::npos) {
    // The leading ':' tells ApplyOption to add no space, so the line reads "--public-base: ... is
    // not an http(s) address without query".
    return ": " + base + " is not an http(s) address without query";
  }
  std::string normalised = address.value().text;
  if (!normalised.ends_with('/')) normalised += '/';
  if (!forAll) {
    // SplitTokenValue has accepted the token by now, so an unknown name cannot be added to
    // config.types here.
    config.types[token].publicBase = normalised;
    return "";
  }
  // Overwrites the base of each token in config.types, including one set earlier by TOKEN=URL. The
  // order of the options therefore counts: a bare URL first and single tokens after it keeps both,
  // the reverse order loses the single ones.
  for (auto& [name, settings] : config.types) settings.publicBase = normalised;
  return "";
}

std::string SetBackend(RelayConfig& config, const std::string& text) {
  std::string token, backend;
  const std::string error = SplitTokenValue(text, token, backend, "wants TOKEN=local or TOKEN=URL-TEMPLATE");
  if (!error.empty()) return error;
  if (backend == "local") {
    // An empty template is how the config says "local". Clearing it also undoes an upstream set
    // earlier for the same token.
    config.types[token].upstreamTemplate.clear();
    return "";
  }
  const bool http = backend.starts_with("http://") || backend.starts_with("https://");
  // Without {url} the upstream would never learn which address to shorten. {secret} is optional
  // and not looked for here. An empty value, as in "t.cn=", also ends here, having no scheme.
  if (!http || backend.find("{url}") == std::string::npos) {
    return token + ": an upstream must be an http(s) address with {url} in it";
  }
  // Kept as written, with its placeholders still in it.
  config.types[token].upstreamTemplate = backend;
  return "";
}

// A later value replaces an earlier one. Port 0 has a use for this option, a free port being
// picked, so it gets no check of its own here, unlike in SetDnsServer.
std::string SetListen(RelayConfig& config, const std::string& text) {
  auto address = ParseListenAddress(text);
  if (!address) return "wants HOST:PORT, e.g. 127.0.0.1:8086";
  config.listen = *address;
  return "";
}

// Takes both kinds of database in one string; the file name case is simply text that is not a
// connection URI.
std::string SetDatabase(RelayConfig& config, const std::string& text) {
  if (text.empty()) return "wants a file name or a postgresql:// URI";
  // File names pass through this call too, so it relies on ConnectionUriError answering "" for
  // them. With a reason the operator reads "--db: reason".
  if (std::string error = ConnectionUriError(text); !error.empty()) return ": " + error;
  config.databasePath = text;
  return "";
}

// Unlike SetDatabase this must refuse a file name, hence IsConnectionUri first and only then the
// check for errors inside the URI. Its row has no shower, and so its help names no default.
std::string SetDatabaseReplica(RelayConfig& config, const std::string& text) {
  if (!IsConnectionUri(text)) return "wants a postgresql:// URI of a hot standby";
  if (std::string error = ConnectionUriError(text); !error.empty()) return ": " + error;
  config.databaseReadUri = text;
  return "";
}

// The comparison in the second step is enough because the first has left only two words possible.
std::string SetSync(RelayConfig& config, const std::string& text) {
  if (text != "full" && text != "normal") return "wants full or normal";
  config.syncMode = text == "full" ? SyncMode::Full : SyncMode::Normal;
  return "";
}

// Each use adds one address, it does not replace the earlier ones. What is stored is the form
// CanonicalIpAddress returns, not the operator's spelling, so code that looks an address up here
// must compare in that form too.
std::string AddTrustedProxy(RelayConfig& config, const std::string& text) {
  const auto address = CanonicalIpAddress(text);
  if (!address) return "wants the IP address of a proxy, e.g. 127.0.0.1";
  config.trustedProxies.insert(*address);
  return "";
}

// Adds one address per use. Loopback is not put into the set: an empty set stands for "loopback
// only", as the row's shower says.
std::string AllowMetrics(RelayConfig& config, const std::string& text) {
  const auto address = CanonicalIpAddress(text);
  if (!address) return "wants the IP address of a scraper, e.g. 192.0.2.10";
  config.metricsAllowed.insert(*address);
  return "";
}

// adminListen is optional, and while it is unset the shower reads "off". What this listener needs
// from other options is not checked here, because a setter sees one value at a time and the others
// may follow later.
std::string SetAdminListen(RelayConfig& config, const std::string& text) {
  auto address = ParseListenAddress(text);
  if (!address) return "wants HOST:PORT, e.g. 127.0.0.1:8087";
  config.adminListen = *address;
  return "";
}

// Works as AllowMetrics does, for the admin listener: the set holds only the addresses allowed
// besides loopback.
std::string AllowAdmin(RelayConfig& config, const std::string& text) {
  const auto address = CanonicalIpAddress(text);
  if (!address) return "wants the IP address of an admin's client or proxy, e.g. 192.0.2.10";
  config.adminAllowed.insert(*address);
  return "";
}

// Stores the name and does not open the file, so a missing file or a wrong mode does not show up
// in this option's error line.
std::string SetAdminPasswordFile(RelayConfig& config, const std::string& text) {
  if (text.empty()) return "wants a file name";
  config.adminPasswordFile = text;
  return "";
}

// "-" is stored like any file name; the code that opens the log has to recognise it.
std::string SetAccessLog(RelayConfig& config, const std::string& text) {
  if (text.empty()) return "wants a file name, or - for standard output";
  config.accessLog = text;
  return "";
}

// An empty name is refused because an empty string in the config already stands for no file, which
// the help shows as "none".
std::string SetPidFile(RelayConfig& config, const std::string& text) {
  if (text.empty()) return "wants a file name";
  config.pidFile = text;
  return "";
}

// The shower formats the offset again through FormatZoneOffset, so the help shows it as +HH:MM and
// not as a bare number.
std::string SetTimeZone(RelayConfig& config, const std::string& text) {
  const auto offset = ParseZoneOffset(text);
  if (!offset) return "wants an offset from UTC, -14:00 to +14:00, e.g. +08:00";
  config.zoneOffset = *offset;
  return "";
}

// Each use appends a file, in the order given, and a file named twice is kept twice. AddDnsbl, in
// contrast, drops repeats.
std::string AddBlocklist(RelayConfig& config, const std::string& text) {
  auto file = ParseBlocklistFile(text);
  if (!file) return "wants a file of hosts, or FILE=REASON";
  config.blocklistFiles.push_back(std::move(*file));
  return "";
}

// Brings the zone to one spelling before it is checked and compared: "DNSBL.Example.ORG." becomes
// "dnsbl.example.org", so case and closing dots cannot make two entries of one zone.
std::string AddDnsbl(RelayConfig& config, const std::string& text) {
  std::string zone = LowerAscii(text);
  while (zone.ends_with('.')) zone.pop_back();
  if (!IsDnsblZone(zone)) return "wants a DNS zone, e.g. dbl.spamhaus.org";
  // A repeated zone counts as success but is not added, which spares a second lookup of the same
  // name. The list keeps the order in which the zones were given.
  if (std::find(config.dnsblZones.begin(), config.dnsblZones.end(), zone) == config.dnsblZones.end()) {
    config.dnsblZones.push_back(zone);
  }
  return "";
}

std::string SetDnsServer(RelayConfig& config, const std::string& text) {
  const auto address = ParseListenAddress(text);
  // The first test guards the dereferences after it. The host must be an IP address because a
  // resolver given by name would itself need a lookup, and port 0, fine for a listener, is nothing
  // one can send a query to.
  if (!address || !CanonicalIpAddress(address->host) || address->port == 0) {
    return "wants the IP address and port of a resolver, e.g. 127.0.0.1:53 or [::1]:53";
  }
  // Stored as text made from the parsed address. An empty string means that the option was not
  // given, which the shower explains as the system's resolver.
  config.dnsServer = address->Text();
  return "";
}

// Stores the choice as a flag: "closed" is true and "open" false, and the shower turns it back
// into the same words.
std::string SetDnsblFail(RelayConfig& config, const std::string& text) {
  if (text != "open" && text != "closed") return "wants open or closed";
  config.dnsblFailClosed = text == "closed";
  return "";
}

std::string SetReportWebhook(RelayConfig& config, const std::string& text) {
  const auto address = NormaliseAddress(text, {});
  // NormaliseAddress serves only as a check here. The scheme is tested on the text itself, so an
  // address without one is refused even if the normalising would accept it.
  if (!address.ok() || !(text.starts_with("http://") || text.starts_with("https://"))) {
    return "wants an http:// or https:// address, e.g. https://hooks.example/abuse";
  }
  // The operator's own text is kept, not the normalised address, unlike in SetPublicBase.
  config.reportWebhook = text;
  return "";
}

// Keeps the URI as it was written once IsContactUri accepts its form.
std::string SetAbuseContact(RelayConfig& config, const std::string& text) {
  if (!IsContactUri(text)) return "wants a mailto:, https:// or tel: URI, e.g. mailto:abuse@example.com";
  config.abuseContact = text;
  return "";
}

// Options read by ParseArguments itself before the others: the rule only
// keeps the table complete for --help.
OptionRule ReadApart() {
  // The setter has to exist even though it does nothing, because ApplyOption calls it without a
  // test and an empty std::function would throw. Applying this row reports success and changes
  // nothing. The missing shower makes OptionDefault answer "".
  return {[](RelayConfig&, const std::string&) { return std::string(); }, "", {}};
}

// A function-local static is built on the first call, also when threads race for it, and lives
// until the program ends. FindOption and RelayOptions hand out pointers into this vector, which
// stay valid because it is const and never grows.
const std::vector<OptionRow>& Rows() {
  using std::chrono::milliseconds;
  using std::chrono::seconds;
  // Row order is the order of the help, and names must be unique, since FindOption stops at the
  // first match. Typed bounds such as size_t{1} matter: low and high must have one type for the
  // template to deduce Number, and that type sets how the text is parsed. In a help text only the
  // first {accepts} and the first {default} are filled in.
  static const std::vector<OptionRow> rows = {
      {"listen",
       {SetListen, "HOST:PORT", [](const RelayConfig& config) { return config.listen.Text(); }},
       {{"HOST:PORT", "address to listen on (default {default}; port 0 picks a free one and prints it)"}}},
      {"db",
       {SetDatabase, "a file name or a postgresql:// URI", [](const RelayConfig& config) { return config.databasePath; }},
       {{"FILE", "database file (default {default} in the working directory)"},
        {"postgresql://USER@HOST:PORT/DBNAME",
         "a PostgreSQL database instead, shared by any number of relays (libpq's URI: ?sslmode=..., "
         "?host=/run/postgresql for a socket); its password comes from PGPASSWORD, a pgpass file or a "
         "private --config file"}}},
      {"db-read",
       {SetDatabaseReplica, "a postgresql:// URI"},
       {{"postgresql://USER@HOST:PORT/DBNAME",
         "a hot standby of the --db server (several hosts allowed) that redirects, + pages and /api/links read "
         "first on a cache miss; what it lacks goes to --db, as does every read while it lags over 5 s or fails; "
         "while --db is out of reach, its hits still redirect. Nothing is written there"}}},
      {"db-connections",
       WholeNumber(&RelayConfig::databaseConnections, size_t{1}, size_t{100}),
       {{"N", "connections to a PostgreSQL server per relay, {accepts} (default {default})"}}},
      {"cache-size",
       WholeNumber(&RelayConfig::cacheEntries, size_t{0}, size_t{10000000}, "off"),
       {{"N", "codes kept in memory for redirects, {accepts} (default {default})"}}},
      {"count-visits",
       YesNo(&RelayConfig::countVisits),
       {{"yes|no",
         "count a visit of a link on every GET /<code> redirect, per day of --time-zone, nothing about the "
         "visitor; written once a second, so a kill -9 loses at most the last second (default {default})"}}},
      {"time-zone",
       {SetTimeZone, "-14:00 to +14:00", [](const RelayConfig& config) { return FormatZoneOffset(config.zoneOffset); }},
       {{"+HH:MM|-HH:MM",
         "the offset from UTC of the clock that the pages show times on and visits are counted by the day "
         "of (default {default})"}}},
      {"public-base",
       {SetPublicBase, "URL or TOKEN=URL",
        [](const RelayConfig& config) {
          // Gives a single URL while all tokens share their base, otherwise a TOKEN=URL list.
          return PerToken(config, [](const TypeSettings& settings) { return settings.publicBase; });
        }},
       {{"URL", "start of the short links of all type tokens (default {default})"},
        {"TOKEN=URL", "the same for one type token"}}},
      {"backend",
       {SetBackend, "TOKEN=local or TOKEN=URL-TEMPLATE",
        [](const RelayConfig& config) {
          // The bare "local" shown for a default is no value SetBackend takes, since it wants
          // TOKEN= in front, so OptionDefaultValue answers "" for this option.
          return PerToken(config, [](const TypeSettings& settings) {
            // Templates are not printed, only that there is one; tokens with different upstreams
            // therefore count as equal in PerToken.
            return settings.upstreamTemplate.empty() ? std::string("local") : std::string("an upstream");
          });
        }},
       {{"TOKEN=local", "mint and serve the links of TOKEN here (default: {default} for every type token)"},
        {"TOKEN=TEMPLATE",
         "ask a plain-text shortener API instead; TEMPLATE is its address with {url} and optionally "
         "{secret}, e.g. https://is.gd/create.php?format=simple&url={url}"}}},
      {"sync",
       {SetSync, "full or normal",
        [](const RelayConfig& config) { return config.syncMode == SyncMode::Full ? "full" : "normal"; }},
       {{"full|normal",
         "for a database file: full: every answered link is on disk, power cuts included; normal: "
         "faster, survives a crash of the relay but maybe not of the machine (PostgreSQL always commits "
         "each link before it is answered); default {default}"}}},
      {"code-length",
       WholeNumber(&RelayConfig::codeLength, MinCodeLength, size_t{16}),
       {{"N", "characters of a new code, {accepts} (default {default})"}}},
      {"threads",
       WholeNumber(&RelayConfig::threads, size_t{1}, size_t{1024}),
       {{"N", "worker threads for the database and upstream batches, {accepts} (default {default})"}}},
      {"io-threads",
       Shown(WholeNumber(&RelayConfig::ioThreads, size_t{1}, size_t{256}),
             [](const RelayConfig& config) {
               // 0 stands for "not set" and lies outside the option's range of 1 to 256. The
               // phrase shown for it is not a number, so the setter refuses it and
               // OptionDefaultValue answers "".
               return config.ioThreads == 0 ? std::string("one per core") : std::to_string(config.ioThreads);
             }),
       {{"N", "at most N threads for the connections' I/O, {accepts} (default {default})"}}},
      {"max-connections",
       Shown(WholeNumber(&RelayConfig::maxConnections, size_t{1}, size_t{1000000}),
             [](const RelayConfig& config) {
               // The added phrase belongs to the unset case alone, as '+' binds tighter than '?:'.
               // It also makes the text fail ParseNumber, whose parse stops at the comma, so the
               // cap is not offered as a value to copy into a configuration file.
               return config.maxConnections != 0
                          ? std::to_string(config.maxConnections)
                          : std::to_string(DefaultConnectionCap) + ", less when the descriptor limit is lower";
             }),
       {{"N",
         "connections held open at once, {accepts}; past it a new one gets 503 and is closed (default "
         "{default})"}}},
      {"request-timeout",
       Duration(&RelayConfig::requestTimeout, 1, 300),
       {{"SEC", "longest time a client may take to send one request, {accepts} (default {default})"}}},
      {"keep-alive-timeout",
       Duration(&RelayConfig::keepAliveTimeout, 1, 300),
       {{"SEC", "longest idle time between requests of one connection, {accepts} (default {default})"}}},
      {"upstream-timeout",
       Duration(&RelayConfig::upstreamTimeout, 100, 15000, "ms"),
       {{"MS", "longest upstream call, {accepts}; default {default}, well inside the 18 s the program waits"}}},
      {"upstream-concurrency",
       WholeNumber(&RelayConfig::upstreamConcurrency, size_t{1}, size_t{1024}),
       {{"N", "upstream calls in flight per type token, {accepts}; more are refused at once with 503 "
              "(default {default})"}}},
      {"rate-limit",
       WholeNumber(&ServiceLimits::ratePerSecond, 0, 100000, "off"),
       {{"N",
         "posts to /url.php per second and client (an IPv6 one by its /64), pages and /api requests "
         "alike, a batch counting as its lines; redirects are not limited; {accepts} (default {default}, "
         "above what the program ever posts)"}}},
      {"rate-burst",
       WholeNumber(&ServiceLimits::rateBurst, 1, 1000000),
       {{"N", "posts at once before the rate applies, {accepts} (default {default})"}}},
      {"link-quota",
       WholeNumber(&ServiceLimits::newLinksPerHour, std::uint64_t{0}, std::uint64_t{1000000000}, "off"),
       {{"N",
         "new links per client and hour, repeats of stored ones not counted; past it new addresses get "
         "429 until the hour is over; {accepts} (default {default})"}}},
      {"limit-loopback",
       YesNo(&ServiceLimits::limitLoopback),
       {{"yes|no",
         "apply rate limit and quota to clients on this machine too (default {default}; the program on "
         "the same machine posts hundreds a second)"}}},
      {"alias",
       YesNo(&ServiceLimits::namesAllowed),
       {{"yes|no",
         "take a name chosen for a link on the bulk page (\"ADDRESS NAME\" lines) and in /api/batch "
         "({\"url\", \"alias\"}): 4 to 32 of 0-9 A-Z a-z - _, unique without regard to case (default "
         "{default})"}}},
      {"max-lifetime",
       WholeNumber(&ServiceLimits::maxLifetimeDays, std::uint32_t{0}, std::uint32_t{36500}, "none"),
       {{"DAYS",
         "the longest a new link of the bulk page and /api/batch may live, and the end of one that asks "
         "for none; an \"expires\" past it is refused, never shortened; {accepts} (default {default})"}}},
      {"max-lifetime-program",
       YesNo(&ServiceLimits::maxLifetimeProgram),
       {{"yes|no",
         "bind the program's links (/url.php) by --max-lifetime too: each post then gets a new link "
         "that ends (default {default}; the program's users cannot see or choose it)"}}},
      {"trusted-proxy",
       {AddTrustedProxy, "the IP address of a proxy",
        [](const RelayConfig& config) { return Listed(config.trustedProxies); }},
       {{"ADDR",
         "a reverse proxy in front (an IP address; may be given again for more): from it, the "
         "right-most address of X-Forwarded-For that is no trusted proxy is the client for rate limit "
         "and quota; from anyone else that header is ignored (default: {default})"}}},
      {"metrics-allow",
       {AllowMetrics, "the IP address of a scraper",
        [](const RelayConfig& config) {
          // The word "loopback" is written here because the set does not hold it.
          return config.metricsAllowed.empty() ? "loopback only" : "loopback, " + Listed(config.metricsAllowed);
        }},
       {{"ADDR",
         "a client besides this machine that GET /metrics answers (an IP address as counted after "
         "--trusted-proxy; may be given again for more); everyone else gets 404 (default: {default})"}}},
      {"admin-listen",
       {SetAdminListen, "HOST:PORT",
        [](const RelayConfig& config) { return config.adminListen ? config.adminListen->Text() : "off"; }},
       {{"HOST:PORT",
         "a second listener that serves the admin pages under /admin/ and nothing else (the public one "
         "answers 404 there); needs --admin-password-file, and an address other than loopback needs "
         "--admin-allow (default: {default})"}}},
      {"admin-allow",
       {AllowAdmin, "the IP address of an admin's client or proxy",
        [](const RelayConfig& config) {
          return config.adminAllowed.empty() ? "loopback only" : "loopback, " + Listed(config.adminAllowed);
        }},
       {{"ADDR",
         "a client besides this machine that the admin listener answers (an IP address as counted after "
         "--trusted-proxy; may be given again for more); everyone else gets 404 (default: {default})"}}},
      {"admin-password-file",
       {SetAdminPasswordFile, "a file name", [](const RelayConfig& config) { return config.adminPasswordFile; }},
       {{"FILE",
         "the admin's password as one Argon2id line, made by tessaro-relay admin-password; the file must "
         "be the relay user's own, mode 600 (default: {default})"}}},
      {"access-log",
       {SetAccessLog, "a file name, or - for standard output", [](const RelayConfig& config) { return config.accessLog; }},
       {{"FILE|-",
         "one line per request: UTC time, client, method, path (a post: its path and type), status, "
         "bytes, milliseconds; written by a thread of its own, reopened on SIGHUP (default: {default})"}}},
      {"pid-file",
       {SetPidFile, "a file name", [](const RelayConfig& config) { return config.pidFile; }},
       {{"FILE",
         "write the relay's process id to FILE once it listens, and remove it when it stops, for "
         "logrotate and scripts to send SIGHUP without systemd (default: {default})"}}},
      {"max-links",
       WholeNumber(&ServiceLimits::maxLinks, std::uint64_t{0}, std::uint64_t{1000000000000}, "no cap"),
       {{"N",
         "links the database may hold, {accepts}; past it new addresses get 507, stored ones still "
         "answer (default {default})"}}},
      {"blocklist",
       {AddBlocklist, "a file of hosts",
        [](const RelayConfig& config) {
          // Listed joins strings, so the paths are gathered first; the reason given with a file is
          // left out of what is shown.
          std::vector<std::string> files;
          for (const BlocklistFile& file : config.blocklistFiles) files.push_back(file.path);
          return Listed(files);
        }},
       {{"FILE",
         "hosts whose addresses are neither shortened nor redirected to (410): one a line, \"#\" "
         "comments, and the \"0.0.0.0 host\" lines of hosts-format lists; a host covers the names under "
         "it; read again on SIGHUP and when it changes (may be given again for more; default: {default})"},
        {"FILE=REASON",
         "the same, refused under REASON (a-z, 0-9, _ and -, at most 32) in the refusals metric and the "
         "log instead of \"blocked\"; \"shortener\" (for lists/shorteners.txt, the hosts of other "
         "short-link services) has a refusal line of its own"}}},
      {"abuse-contact",
       {SetAbuseContact, "a mailto:, https:// or tel: URI", [](const RelayConfig& config) { return config.abuseContact; }},
       {{"URI",
         "where the public reaches the operator about abuse, shown on GET /report and served as "
         "/.well-known/security.txt, which there is none of without it (default: {default})"}}},
      {"max-reports",
       WholeNumber(&RelayConfig::maxOpenReports, std::uint64_t{0}, std::uint64_t{100000000}, "no cap"),
       {{"N",
         "open reports of the public the database may hold, {accepts}; past it a new report gets 507 "
         "(default {default})"}}},
      {"report-webhook",
       {SetReportWebhook, "an http:// or https:// address",
        [](const RelayConfig& config) { return config.reportWebhook; }},
       {{"URL",
         "each new abuse report is posted there as JSON (code, address, reason, contact, reported_at, "
         "visits, creator_links) from a thread of its own, tried again with growing pauses for an hour "
         "(default: {default})"}}},
      {"dnsbl",
       {AddDnsbl, "a DNS zone", [](const RelayConfig& config) { return Listed(config.dnsblZones); }},
       {{"ZONE",
         "a DNS blocklist (e.g. dbl.spamhaus.org; again for more): each new address's host is looked up as "
         "HOST.ZONE, an answer in 127.0.0.0/8 refuses it (403), the zone's query-refused codes "
         "127.255.255.252-255 are logged once and count as not listed (default: {default})"}}},
      {"dns-server",
       {SetDnsServer, "HOST:PORT",
        [](const RelayConfig& config) {
          return config.dnsServer.empty() ? std::string("the system's, from /etc/resolv.conf") : config.dnsServer;
        }},
       {{"HOST:PORT", "the resolver the --dnsbl lookups ask (default: {default})"}}},
      {"dnsbl-fail",
       {SetDnsblFail, "open or closed",
        [](const RelayConfig& config) { return std::string(config.dnsblFailClosed ? "closed" : "open"); }},
       {{"open|closed",
         "a --dnsbl lookup unanswered within 1 s counts as not listed (open) or refuses the address with "
         "503 (closed) (default: {default})"}}},
      {"creator-days",
       WholeNumber(&RelayConfig::creatorDays, size_t{0}, size_t{3650}, "keep no mark"),
       {{"N",
         "days each new link keeps its creator mark, a keyed hash of the client (never its address) that "
         "block --same-creator and find --creator-of go by; older marks are cleared; {accepts} (default "
         "{default})"}}},
      {"batch-days",
       WholeNumber(&RelayConfig::batchDays, size_t{0}, size_t{3650}, "keep no batch"),
       {{"N",
         "days the record of each bulk post (its page /b/ID and its CSV, with the visits of its links) is "
         "kept; older records are dropped, their links stay; {accepts} (default {default})"}}},
      {"config",
       ReadApart(),
       {{"FILE",
         "read \"name = value\" lines (the option names above without \"--\") before the command line; "
         "it may hold \"secret = TOKEN=VALUE\" lines, then it must be mode 600 and owned by the relay "
         "user"}}},
  };
  return rows;
}

// Width of the left column, counting the space that parts it from the text. The text starts after
// 29 characters and has 78 - 29 = 49 left on each line.
constexpr size_t HelpColumn = 29;
constexpr size_t HelpWidth = 78;

}  // namespace

// The span looks into the static table and copies nothing, so callers may keep it and the rows'
// addresses.
std::span<const OptionRow> RelayOptions() { return Rows(); }

// Compares whole names, with case and without "--", which the caller has to strip. A walk over the
// table is enough for a few dozen rows.
const OptionRow* FindOption(std::string_view name) {
  for (const OptionRow& row : Rows()) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

// `config` is changed only when the answer is "". Calling it again for the same row replaces the
// value for most options, but adds to it for those that gather lists.
std::string ApplyOption(const OptionRow& row, RelayConfig& config, const std::string& value) {
  const std::string reason = row.rule.set(config, value);
  if (reason.empty()) return "";
  // Reasons come in two forms. "wants 1 to 1024" gets a space, "--threads wants 1 to 1024"; one
  // starting with ':' is joined directly, "--db: reason".
  return "--" + std::string(row.name) + (reason.starts_with(':') ? "" : " ") + reason;
}

void AppendWrapped(std::string& out, std::string line, std::string_view text, std::string_view indent,
                   size_t width) {
  // Words are parted at single spaces. A word longer than the width is never cut but gets a line
  // to itself and sticks out, which keeps URLs whole.
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(start, end - start);
    // Length alone tells whether the line holds words yet, so a first line must be padded to the
    // indent's length, as HelpEntry does. A longer one counts as having words and gets a space
    // before the first of them.
    const bool lineHasWords = line.size() > indent.size();
    // The 1 is the space to be added: at width 78 a line of 70 takes a word of 7 (70 + 1 + 7 =
    // 78), but one of 8 moves to the next line.
    if (lineHasWords && line.size() + 1 + word.size() > width) {
      out += line + "\n";
      line = std::string(indent);
    } else if (lineHasWords) {
      line += ' ';
    }
    line += word;
    // Steps over the space. After the last word `start` lies past the end of the text, which ends
    // the loop.
    start = end + 1;
  }
  // The last line is still pending after the loop. With empty `text` this writes the first line
  // alone.
  out += line + "\n";
}

std::string OptionDefault(const OptionRow& row) {
  // Shared by all calls and never changed, so each default in the help comes from the same config.
  static const RelayConfig defaults;
  // No shower means that the option has no default to name, which differs from a default that is
  // empty and reads "none".
  if (!row.rule.shows) return "";
  const std::string shown = row.rule.shows(defaults);
  return shown.empty() ? "none" : shown;
}

// Tries the shown text on the option's own setter and returns it only if it is accepted. A plain
// number passes; a phrase such as "one per core" is refused and gives "".
std::string OptionDefaultValue(const OptionRow& row) {
  if (!row.rule.shows) return "";
  const std::string shown = row.rule.shows(RelayConfig{});
  // A fresh config for each trial, because the setter writes into it and the result is thrown
  // away.
  RelayConfig config;
  return !shown.empty() && ApplyOption(row, config, shown).empty() ? shown : "";
}

// Replaces the two marks in a copy of the usage's help, {accepts} first. Other braces, such as
// {url} in the help of --backend, stay as they are.
std::string UsageHelp(const OptionRow& row, const OptionUsage& usage) {
  std::string help(usage.help);
  for (const auto& [mark, text] :
       {std::pair<std::string_view, std::string>{"{accepts}", row.rule.accepts}, {"{default}", OptionDefault(row)}}) {
    // Finds one occurrence only; a help text that lacks the mark is left unchanged.
    if (const size_t at = help.find(mark); at != std::string::npos) help.replace(at, mark.size(), text);
  }
  return help;
}

std::string OptionsHelp() {
  std::string out;
  for (const OptionRow& row : Rows()) {
    for (const OptionUsage& usage : row.usages) {
      // An option with several usages gets a block for each, its name repeated. The two leading
      // spaces count towards the width of the left column.
      out += HelpEntry("  --" + std::string(row.name) + " " + std::string(usage.value), UsageHelp(row, usage));
    }
  }
  return out;
}

std::string HelpEntry(const std::string& head, std::string_view text) {
  std::string out;
  std::string line = head;
  // The 1 keeps at least one space before the text. "  --admin-password-file FILE" has 28
  // characters and just fits; a head of 29 or more goes on a line of its own.
  if (line.size() + 1 > HelpColumn) {
    out += line + "\n";
    line.clear();
  }
  // Pads a short head, or the line just emptied, to exactly the indent's length, which
  // AppendWrapped needs to see that no word has been written yet.
  line.resize(HelpColumn, ' ');
  AppendWrapped(out, line, text, std::string(HelpColumn, ' '), HelpWidth);
  return out;
}

// "t.cn=local" has its '=' at 4, so the token is the first 4 characters and the value starts at 5.
// A '=' at the very end gives an empty value and still true. On false neither output is touched.
// `token` must not be the same string as `text`, since it is written before the value is read.
bool SplitTokenAndValue(const std::string& text, std::string& token, std::string& value) {
  const size_t equals = text.find('=');
  if (equals == std::string::npos || equals == 0) return false;
  token = text.substr(0, equals);
  value = text.substr(equals + 1);
  return true;
}
