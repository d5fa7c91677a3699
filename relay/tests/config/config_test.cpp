#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "config/option_table.h"
#include "config/relay_config.h"
#include "server/descriptor_budget.h"
#include "temp_directory.h"
#include "text_count.h"
#include "wiring/backend_setup.h"
#include "wiring/relay_instance.h"

namespace {

using Environment = std::map<std::string, std::string>;

ParsedArguments Parse(const std::vector<std::string>& arguments, const Environment& environment = {}) {
  return ParseArguments(arguments, [&](const std::string& name) -> std::optional<std::string> {
    const auto found = environment.find(name);
    if (found == environment.end()) return std::nullopt;
    return found->second;
  });
}

std::string WriteFile(const TempDirectory& directory, const std::string& text, mode_t mode) {
  const std::string path = directory.File("relay.conf");
  std::ofstream(path) << text;
  chmod(path.c_str(), mode);
  return path;
}

const char* Template = "https://up.example/api?signature={secret}&format=simple&url={url}";

TEST(ParseArguments, DefaultsRunOutOfTheBox) {
  const ParsedArguments parsed = Parse({});
  ASSERT_EQ(parsed.error, "");
  const RelayConfig& config = parsed.config;
  EXPECT_EQ(config.listen.Text(), "127.0.0.1:80");
  EXPECT_EQ(config.databasePath, "tessaro-relay.db");
  ASSERT_EQ(config.types.size(), 3u);
  for (const char* token : {"t.cn", "dwz.cn", "is.gd"}) {
    EXPECT_EQ(config.types.at(token).publicBase, "http://127.0.0.1/") << token;
    EXPECT_EQ(config.types.at(token).upstreamTemplate, "") << token;
  }
  EXPECT_EQ(config.OwnHosts(), std::set<std::string>{"127.0.0.1:80"});
  // Limits on by default, at levels one person with the program never reaches.
  EXPECT_EQ(config.upstreamConcurrency, 16u);
  EXPECT_EQ(config.limits.ratePerSecond, 200);
  EXPECT_EQ(config.limits.rateBurst, 1000);
  EXPECT_EQ(config.limits.newLinksPerHour, 100000u);
  EXPECT_FALSE(config.limits.limitLoopback);
  EXPECT_EQ(config.limits.maxLinks, 50000000u);
  EXPECT_TRUE(config.trustedProxies.empty()) << "X-Forwarded-For is believed of nobody unless told";
  EXPECT_TRUE(config.countVisits);
  EXPECT_EQ(config.zoneOffset, std::chrono::hours(8)) << "the pages' readers are in China";
}

TEST(ParseArguments, TakesEveryOptionInBothSpellings) {
  const ParsedArguments parsed =
      Parse({"--listen", "127.0.0.1:8086", "--db=/tmp/x.db", "--public-base", "t.cn=http://S.Example:8086",
             "--backend", "is.gd=https://is.gd/create.php?format=simple&url={url}", "--sync=normal",
             "--code-length", "9", "--threads", "8", "--request-timeout", "3", "--keep-alive-timeout", "2",
             "--upstream-timeout", "500", "--rate-limit", "20", "--rate-burst=40", "--link-quota", "0",
             "--limit-loopback", "yes", "--max-links", "1000", "--upstream-concurrency", "4",
             "--db-connections", "3", "--cache-size=0", "--count-visits", "no", "--time-zone", "-05:30",
             "--io-threads", "3", "--max-connections=500", "--trusted-proxy", "10.0.0.5",
             "--trusted-proxy=::ffff:127.0.0.1", "--trusted-proxy", "2001:DB8::1", "--blocklist", "/etc/a.txt",
             "--blocklist=/etc/b.txt", "--abuse-contact", "mailto:abuse@s.example"});
  ASSERT_EQ(parsed.error, "");
  const RelayConfig& config = parsed.config;
  EXPECT_EQ(config.listen.host, "127.0.0.1");
  EXPECT_EQ(config.listen.port, 8086);
  EXPECT_EQ(config.databasePath, "/tmp/x.db");
  EXPECT_EQ(config.types.at("t.cn").publicBase, "http://s.example:8086/");
  EXPECT_EQ(config.types.at("is.gd").upstreamTemplate, "https://is.gd/create.php?format=simple&url={url}");
  EXPECT_EQ(config.syncMode, SyncMode::Normal);
  EXPECT_EQ(config.codeLength, 9u);
  EXPECT_EQ(config.threads, 8u);
  EXPECT_EQ(config.requestTimeout, std::chrono::seconds(3));
  EXPECT_EQ(config.keepAliveTimeout, std::chrono::seconds(2));
  EXPECT_EQ(config.upstreamTimeout, std::chrono::milliseconds(500));
  EXPECT_EQ(config.limits.ratePerSecond, 20);
  EXPECT_EQ(config.limits.rateBurst, 40);
  EXPECT_EQ(config.limits.newLinksPerHour, 0u);
  EXPECT_TRUE(config.limits.limitLoopback);
  EXPECT_EQ(config.limits.maxLinks, 1000u);
  EXPECT_EQ(config.upstreamConcurrency, 4u);
  EXPECT_EQ(config.databaseConnections, 3u);
  EXPECT_EQ(config.cacheEntries, 0u);
  EXPECT_FALSE(config.countVisits);
  EXPECT_EQ(config.zoneOffset, -std::chrono::minutes(5 * 60 + 30));
  EXPECT_EQ(Parse({"--time-zone=+00:00"}).config.zoneOffset, std::chrono::minutes(0));
  EXPECT_EQ(config.ioThreads, 3u);
  EXPECT_EQ(config.maxConnections, 500u);
  // Repeatable, and kept in the spelling the peer's address is compared in.
  EXPECT_EQ(config.trustedProxies, (std::set<std::string>{"10.0.0.5", "127.0.0.1", "2001:db8::1"}));
  EXPECT_EQ(config.OwnHosts(), (std::set<std::string>{"127.0.0.1:80", "s.example:8086"}));
  EXPECT_EQ(config.blocklistFiles, (std::vector<BlocklistFile>{{"/etc/a.txt"}, {"/etc/b.txt"}}));
  EXPECT_EQ(config.abuseContact, "mailto:abuse@s.example");
}

TEST(ParseArguments, ABlocklistMayNameTheReasonItIsRefusedUnder) {
  const struct {
    const char* value;
    BlocklistFile file;
  } cases[] = {
      {"/etc/a.txt", {"/etc/a.txt", "blocked"}},
      {"/usr/share/lists/shorteners.txt=shortener", {"/usr/share/lists/shorteners.txt", "shortener"}},
      {"a.txt=phish_2-b", {"a.txt", "phish_2-b"}},
      // What follows the last '=' is no reason word: all of it is the file.
      {"/srv/x=y/list.txt", {"/srv/x=y/list.txt", "blocked"}},
      {"list.txt=Phishing", {"list.txt=Phishing", "blocked"}},
      {"list.txt=", {"list.txt=", "blocked"}},
  };
  for (const auto& c : cases) {
    const ParsedArguments parsed = Parse({"--blocklist", c.value});
    ASSERT_EQ(parsed.error, "") << c.value;
    ASSERT_EQ(parsed.config.blocklistFiles.size(), 1u);
    EXPECT_EQ(parsed.config.blocklistFiles.front(), c.file) << c.value;
  }
  for (const char* bad : {"", "=shortener"}) {
    EXPECT_NE(Parse({"--blocklist", bad}).error.find("--blocklist wants"), std::string::npos) << bad;
  }
}

TEST(ParseArguments, HelpAndVersionAreNotedApart) {
  EXPECT_TRUE(Parse({"--version"}).versionWanted);
  EXPECT_TRUE(Parse({"--threads", "4", "--help"}).helpWanted);
  EXPECT_EQ(Parse({"--version"}).error, "");
}

// --help comes from the same rows as parsing: every option is listed with
// the range its error line names.
TEST(ParseArguments, HelpListsEveryOptionWithItsRange) {
  const std::string usage = UsageText({});
  for (const OptionRow& row : RelayOptions()) {
    EXPECT_NE(usage.find("--" + std::string(row.name) + " "), std::string::npos) << row.name;
  }
  std::string flowing;  // the text with its line breaks and indents folded
  for (char c : usage) {
    if (c != ' ' && c != '\n') flowing += c;
    else if (!flowing.ends_with(' ')) flowing += ' ';
  }
  EXPECT_NE(flowing.find("worker threads for the database and upstream batches, 1 to 1024"), std::string::npos);
  EXPECT_NE(flowing.find("links the database may hold, 0 (no cap) to 1000000000000"), std::string::npos);
  std::istringstream lines(usage);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
}

// Each default --help names is read from a default-made config, so it
// follows the field it belongs to: set the option and the help shows the
// new value. No help text states a default of its own.
TEST(OptionTable, TheHelpsDefaultsAreTheFieldsOfADefaultMadeConfig) {
  // option: a value that is no default, and what the help then shows
  const std::map<std::string, std::pair<std::string, std::string>> changed = {
      {"listen", {"127.0.0.1:8086", "127.0.0.1:8086"}},
      {"db", {"/tmp/x.db", "/tmp/x.db"}},
      {"db-connections", {"3", "3"}},
      {"cache-size", {"0", "0"}},
      {"count-visits", {"no", "no"}},
      {"time-zone", {"-05:30", "-05:30"}},
      {"public-base",
       {"t.cn=http://s.example/", "dwz.cn=http://127.0.0.1/, is.gd=http://127.0.0.1/, t.cn=http://s.example/"}},
      {"backend",
       {"is.gd=https://is.gd/create.php?format=simple&url={url}", "dwz.cn=local, is.gd=an upstream, t.cn=local"}},
      {"sync", {"normal", "normal"}},
      {"code-length", {"9", "9"}},
      {"threads", {"8", "8"}},
      {"io-threads", {"3", "3"}},
      {"max-connections", {"500", "500"}},
      {"request-timeout", {"3", "3"}},
      {"keep-alive-timeout", {"2", "2"}},
      {"upstream-timeout", {"500", "500"}},
      {"upstream-concurrency", {"4", "4"}},
      {"rate-limit", {"20", "20"}},
      {"rate-burst", {"40", "40"}},
      {"link-quota", {"0", "0"}},
      {"limit-loopback", {"yes", "yes"}},
      {"alias", {"no", "no"}},
      {"max-lifetime", {"90", "90"}},
      {"max-lifetime-program", {"yes", "yes"}},
      {"trusted-proxy", {"10.0.0.5", "10.0.0.5"}},
      {"metrics-allow", {"192.0.2.10", "loopback, 192.0.2.10"}},
      {"admin-listen", {"127.0.0.1:8087", "127.0.0.1:8087"}},
      {"admin-allow", {"192.0.2.11", "loopback, 192.0.2.11"}},
      {"admin-password-file", {"/etc/tessaro-relay/admin.hash", "/etc/tessaro-relay/admin.hash"}},
      {"access-log", {"-", "-"}},
      {"max-links", {"1000", "1000"}},
      {"max-reports", {"500", "500"}},
      {"blocklist", {"/etc/a.txt", "/etc/a.txt"}},
      {"abuse-contact", {"mailto:abuse@s.example", "mailto:abuse@s.example"}},
      {"creator-days", {"0", "0"}},
      {"batch-days", {"7", "7"}},
      {"report-webhook", {"https://hooks.example/abuse", "https://hooks.example/abuse"}},
      {"dnsbl", {"dbl.test", "dbl.test"}},
      {"dns-server", {"127.0.0.1:5353", "127.0.0.1:5353"}},
      {"dnsbl-fail", {"closed", "closed"}},
      {"pid-file", {"/run/relay.pid", "/run/relay.pid"}},
  };
  const RelayConfig defaults;
  for (const OptionRow& row : RelayOptions()) {
    bool helpNamesIt = false;
    for (const OptionUsage& usage : row.usages) {
      const std::string help(usage.help);
      helpNamesIt = helpNamesIt || help.find("{default}") != std::string::npos;
      // "default" only as the word before "{default}".
      EXPECT_EQ(CountOf(help, "default"), 2 * CountOf(help, "{default}")) << "--" << row.name << ": " << help;
    }
    EXPECT_EQ(helpNamesIt, static_cast<bool>(row.rule.shows)) << "--" << row.name;
    if (!row.rule.shows) continue;
    const auto sample = changed.find(std::string(row.name));
    ASSERT_NE(sample, changed.end()) << "--" << row.name << " has a default but no case here";
    RelayConfig config;
    ASSERT_EQ(ApplyOption(row, config, sample->second.first), "") << row.name;
    EXPECT_EQ(row.rule.shows(config), sample->second.second) << row.name;
    EXPECT_NE(row.rule.shows(defaults), sample->second.second) << row.name;
  }
  const std::string usage = OptionsHelp();
  EXPECT_EQ(usage.find("{default}"), std::string::npos);
  EXPECT_EQ(OptionDefault(*FindOption("threads")), "64");
  EXPECT_EQ(OptionDefault(*FindOption("request-timeout")), "10");
  EXPECT_EQ(OptionDefault(*FindOption("trusted-proxy")), "none");
  EXPECT_EQ(OptionDefault(*FindOption("config")), "");
}

// The README's table of options names each default as --help does.
TEST(OptionTable, TheReadmeNamesTheDefaultsTheHelpShows) {
  std::ifstream readme(TESSARO_RELAY_README);
  ASSERT_TRUE(readme) << TESSARO_RELAY_README;
  std::set<std::string> listed;
  for (std::string line; std::getline(readme, line);) {
    if (!line.starts_with("| `--") || !line.ends_with(" |")) continue;
    const std::string name = line.substr(5, line.find_first_of(" `", 5) - 5);
    const OptionRow* row = FindOption(name);
    if (row == nullptr) continue;
    const std::string cells = line.substr(0, line.size() - 2);
    std::string cell = cells.substr(cells.rfind('|') + 1);
    std::erase(cell, '`');
    cell.erase(0, cell.find_first_not_of(' '));
    // The first row of an option names its default; its other spellings none.
    EXPECT_EQ(cell, listed.insert(name).second ? OptionDefault(*row) : "") << "--" << name;
  }
  for (const OptionRow& row : RelayOptions()) {
    EXPECT_TRUE(listed.contains(std::string(row.name))) << "the README lists no --" << row.name;
  }
}

TEST(ParseArguments, RefusesBadValuesWithAHint) {
  const struct {
    std::vector<std::string> arguments;
    const char* hint;
  } cases[] = {
      {{"--listen", "8086"}, "--listen wants HOST:PORT"},
      {{"--listen", "127.0.0.1:70000"}, "--listen wants HOST:PORT"},
      {{"--public-base", "x.example"}, "--public-base wants URL or TOKEN=URL"},
      {{"--public-base", "t.cn=javascript:x"}, "is not an http(s) address"},
      {{"--public-base", "t.cn=http://x/?a=1"}, "is not an http(s) address"},
      {{"--backend", "t.cn=magic"}, "{url}"},
      {{"--backend", "t.cn=https://up.example/api"}, "{url}"},
      {{"--sync", "sometimes"}, "--sync wants full or normal"},
      {{"--code-length", "6"}, "--code-length wants 7 to 16"},
      {{"--threads", "0"}, "--threads wants 1 to 1024"},
      {{"--io-threads", "0"}, "--io-threads wants 1 to 256"},
      {{"--max-connections", "-5"}, "--max-connections wants 1 to 1000000"},
      {{"--upstream-timeout", "20000"}, "--upstream-timeout wants 100 to 15000"},
      {{"--request-timeout", "x"}, "--request-timeout wants 1 to 300"},
      {{"--rate-limit", "-1"}, "--rate-limit wants 0 (off) to 100000"},
      {{"--rate-burst", "0"}, "--rate-burst wants 1 to 1000000"},
      {{"--link-quota", "many"}, "--link-quota wants 0 (off)"},
      {{"--limit-loopback", "true"}, "--limit-loopback wants yes or no"},
      {{"--count-visits", "off"}, "--count-visits wants yes or no"},
      {{"--time-zone", "8"}, "--time-zone wants an offset from UTC, -14:00 to +14:00"},
      {{"--time-zone", "UTC+8"}, "--time-zone wants an offset from UTC"},
      {{"--time-zone", "Asia/Shanghai"}, "--time-zone wants an offset from UTC"},
      {{"--time-zone", "+15:00"}, "--time-zone wants an offset from UTC"},
      {{"--max-links", "5e7"}, "--max-links wants 0 (no cap)"},
      {{"--upstream-concurrency", "0"}, "--upstream-concurrency wants 1 to 1024"},
      {{"--colour", "red"}, "unknown option --colour"},
      {{"--colour"}, "unknown option --colour"},
      {{"--public-base", "bit.ly=http://x.example/"}, "bit.ly: unknown type token (the type tokens are t.cn, dwz.cn and is.gd)"},
      {{"--backend", "t.cm=local"}, "--backend t.cm: unknown type token"},
      {{"--backend", "=local"}, "--backend wants TOKEN=local"},
      {{"--db"}, "--db wants a value"},
      {{"--db", ""}, "--db wants a file name or a postgresql:// URI"},
      {{"--db", "postgresql://relay:pw@db.example/links"}, "password is not taken on the command line"},
      {{"--db=postgresql://db.example/links?password=pw"}, "password is not taken on the command line"},
      {{"--db", "postgresql://db.example/links?sslmode=require%zz"}, "%-escape"},
      {{"--db", "postgresql://db.example/links?colour=red"}, "--db: libpq cannot read the connection URI"},
      {{"--db-connections", "0"}, "--db-connections wants 1 to 100"},
      {{"--db-read", "/tmp/replica.db"}, "--db-read wants a postgresql:// URI of a hot standby"},
      {{"--db-read", "postgresql://relay:pw@db2.example/links"}, "password is not taken on the command line"},
      {{"--db-read", "postgresql://db2.example/links?colour=red"}, "--db-read: libpq cannot read the connection URI"},
      {{"--db-read", "postgresql://db2.example/links"}, "--db-read names a replica of a PostgreSQL server, but --db "
                                                        "names the database file tessaro-relay.db"},
      {{"--db-read", "postgresql://db2.example/links", "--db", "/tmp/x.db"}, "but --db names the database file /tmp/x.db"},
      {{"--cache-size", "-1"}, "--cache-size wants 0 (off) to 10000000"},
      {{"--cache-size", "10000001"}, "--cache-size wants 0 (off) to 10000000"},
      {{"--trusted-proxy", "proxy.example"}, "--trusted-proxy wants the IP address of a proxy"},
      {{"--trusted-proxy", "127.1"}, "--trusted-proxy wants the IP address of a proxy"},
      {{"--trusted-proxy", "[::1]"}, "--trusted-proxy wants the IP address of a proxy"},
      {{"--trusted-proxy", "10.0.0.0/8"}, "--trusted-proxy wants the IP address of a proxy"},
      {{"--blocklist", ""}, "--blocklist wants a file of hosts"},
      {{"--abuse-contact", "abuse@s.example"}, "--abuse-contact wants a mailto:, https:// or tel: URI"},
      {{"--abuse-contact", "javascript:alert(1)"}, "--abuse-contact wants a mailto:"},
      {{"--abuse-contact", "mailto:"}, "--abuse-contact wants a mailto:"},
      {{"--abuse-contact", "https://s.example/a b"}, "--abuse-contact wants a mailto:"},
      {{"stray"}, "unexpected argument stray"},
      {{"--secret", "t.cn=x"}, "not taken on the command line"},
      {{"--backend", std::string("dwz.cn=") + Template}, "TESSARO_RELAY_SECRET_DWZ_CN"},
  };
  for (const auto& c : cases) {
    const ParsedArguments parsed = Parse(c.arguments);
    EXPECT_NE(parsed.error.find(c.hint), std::string::npos) << c.arguments.front() << ": " << parsed.error;
  }
}

TEST(ParseArguments, OnePublicBaseForAllTokensThenOneForAToken) {
  const ParsedArguments parsed =
      Parse({"--public-base", "http://127.0.0.1:8086", "--public-base", "is.gd=https://i.example/"});
  ASSERT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.config.types.at("t.cn").publicBase, "http://127.0.0.1:8086/");
  EXPECT_EQ(parsed.config.types.at("dwz.cn").publicBase, "http://127.0.0.1:8086/");
  EXPECT_EQ(parsed.config.types.at("is.gd").publicBase, "https://i.example/");
}

TEST(ParseArguments, APublicBaseInAnotherIpv4SpellingIsStoredCanonical) {
  const ParsedArguments parsed = Parse({"--public-base", "http://0x7f.1:8086"});
  ASSERT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.config.types.at("t.cn").publicBase, "http://127.0.0.1:8086/");
  EXPECT_EQ(parsed.config.OwnHosts(), std::set<std::string>{"127.0.0.1:8086"});
}

TEST(ParseArguments, NotesHelp) { EXPECT_TRUE(Parse({"--help"}).helpWanted); }

TEST(ParseArguments, TakesTheSecretFromTheEnvironment) {
  const ParsedArguments parsed =
      Parse({"--backend", std::string("dwz.cn=") + Template}, {{"TESSARO_RELAY_SECRET_DWZ_CN", "s3cret"}});
  ASSERT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.config.types.at("dwz.cn").secret, "s3cret");
}

TEST(ParseArguments, ReadsAConfigFileThatTheCommandLineOverrides) {
  TempDirectory directory;
  const std::string path = WriteFile(directory,
                                     "# relay settings\n"
                                     "listen = 127.0.0.1:9000\n"
                                     "db = /var/lib/relay/links.db\n\n"
                                     "public-base = dwz.cn=https://d.example/\n",
                                     0644);
  const ParsedArguments parsed = Parse({"--config", path, "--listen", "127.0.0.1:9001"});
  ASSERT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.config.listen.port, 9001);
  EXPECT_EQ(parsed.config.databasePath, "/var/lib/relay/links.db");
  EXPECT_EQ(parsed.config.types.at("dwz.cn").publicBase, "https://d.example/");
}

TEST(ParseArguments, TakesSecretsOnlyFromAPrivateConfigFile) {
  TempDirectory directory;
  const std::string text = std::string("backend = dwz.cn=") + Template + "\nsecret = dwz.cn=from-file\n";

  const ParsedArguments shared = Parse({"--config", WriteFile(directory, text, 0644)});
  EXPECT_NE(shared.error.find("chmod 600"), std::string::npos) << shared.error;
  EXPECT_EQ(shared.error.find("from-file"), std::string::npos) << "the error must not show the secret";

  const ParsedArguments privateFile = Parse({"--config", WriteFile(directory, text, 0600)});
  ASSERT_EQ(privateFile.error, "");
  EXPECT_EQ(privateFile.config.types.at("dwz.cn").secret, "from-file");

  // The environment wins over the file.
  const ParsedArguments both =
      Parse({"--config", WriteFile(directory, text, 0600)}, {{"TESSARO_RELAY_SECRET_DWZ_CN", "from-env"}});
  EXPECT_EQ(both.config.types.at("dwz.cn").secret, "from-env");
}

TEST(ParseArguments, TakesAServerUriForTheDatabase) {
  const std::string uri = "postgresql://relay@db.example:5433/links?sslmode=verify-full&host=/run/postgresql";
  const ParsedArguments parsed = Parse({"--db", uri});
  ASSERT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.config.databasePath, uri);
  EXPECT_EQ(parsed.config.databaseConnections, 8u);
  EXPECT_EQ(parsed.config.cacheEntries, 100000u);
}

TEST(ParseArguments, TakesAReplicaBesideAServerInEitherOrder) {
  const std::string primary = "postgresql://relay@db1.example/links";
  const std::string replica = "postgresql://relay@db2.example:5432,db3.example:5432/links?target_session_attrs=standby";
  for (const auto& arguments : {std::vector<std::string>{"--db", primary, "--db-read", replica},
                                std::vector<std::string>{"--db-read", replica, "--db", primary}}) {
    const ParsedArguments parsed = Parse(arguments);
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.config.databasePath, primary);
    EXPECT_EQ(parsed.config.databaseReadUri, replica);
  }
  EXPECT_EQ(Parse({"--db", primary}).config.databaseReadUri, "");
}

TEST(ParseArguments, TakesADatabasePasswordOnlyFromAPrivateConfigFile) {
  TempDirectory directory;
  const std::string text = "db = postgresql://relay:Pw-in-file@db.example/links\n";

  const ParsedArguments shared = Parse({"--config", WriteFile(directory, text, 0644)});
  EXPECT_NE(shared.error.find("chmod 600"), std::string::npos) << shared.error;
  EXPECT_EQ(shared.error.find("Pw-in-file"), std::string::npos) << "the error must not show the password";

  const ParsedArguments privateFile = Parse({"--config", WriteFile(directory, text, 0600)});
  ASSERT_EQ(privateFile.error, "");
  EXPECT_EQ(privateFile.config.databasePath, "postgresql://relay:Pw-in-file@db.example/links");

  // Without a password the URI is no secret, and a shared file may hold it.
  EXPECT_EQ(Parse({"--config", WriteFile(directory, "db = postgresql://relay@db.example/links\n", 0644)}).error, "");

  // The replica's URI alike.
  const std::string replica = "db = postgresql://relay@db.example/links\ndb-read = postgresql://relay:Pw-in-file@db2.example/links\n";
  const ParsedArguments sharedReplica = Parse({"--config", WriteFile(directory, replica, 0644)});
  EXPECT_NE(sharedReplica.error.find("chmod 600"), std::string::npos) << sharedReplica.error;
  EXPECT_EQ(sharedReplica.error.find("Pw-in-file"), std::string::npos) << sharedReplica.error;
  EXPECT_EQ(Parse({"--config", WriteFile(directory, replica, 0600)}).error, "");

  const ParsedArguments commandLine = Parse({"--db", "postgresql://relay:Pw-in-file@db.example/links"});
  EXPECT_NE(commandLine.error.find("PGPASSWORD"), std::string::npos) << commandLine.error;
  EXPECT_EQ(commandLine.error.find("Pw-in-file"), std::string::npos) << commandLine.error;
}

TEST(ParseArguments, ReportsAnUnreadableOrMalformedConfigFile) {
  TempDirectory directory;
  EXPECT_NE(Parse({"--config", directory.File("none.conf")}).error.find("cannot read config file"),
            std::string::npos);
  EXPECT_NE(Parse({"--config", WriteFile(directory, "listen 127.0.0.1:1\n", 0600)}).error.find(":1: expected"),
            std::string::npos);
}

// A bad line of a config file is named by its file and line; the command
// line keeps the option's own spelling.
TEST(ParseArguments, NamesTheFileAndLineOfABadConfigEntry) {
  TempDirectory directory;
  const struct {
    const char* text;
    const char* error;  // after the file's path
  } cases[] = {
      {"listen = 127.0.0.1:9000\n# comment\n\nbogus-option = 1\n", ":4: unknown option bogus-option (see --help)"},
      {"threads = 0\n", ":1: --threads wants 1 to 1024"},
      {"\nsecret = nothing\n", ":2: secret wants TOKEN=VALUE"},
      {"db = x.db\ntime-zone = +8\n", ":2: --time-zone wants an offset from UTC, -14:00 to +14:00, e.g. +08:00"},
  };
  for (const auto& c : cases) {
    const std::string path = WriteFile(directory, c.text, 0600);
    EXPECT_EQ(Parse({"--config", path}).error, path + c.error) << c.text;
  }
  EXPECT_EQ(Parse({"--bogus-option", "1"}).error, "unknown option --bogus-option (see --help)");
  const std::string path = WriteFile(directory, "threads = 0\n", 0600);
  EXPECT_EQ(Parse({"--config", path, "--threads", "2000"}).error, path + ":1: --threads wants 1 to 1024")
      << "the file is read first";
  EXPECT_EQ(Parse({"--threads", "2000"}).error, "--threads wants 1 to 1024");
}

TEST(DescribeBackends, NamesEachTokenAndNoPartOfAnUpstreamButItsHost) {
  const ParsedArguments parsed =
      Parse({"--backend", "is.gd=https://API.example/yourls-api.php?signature=abc123&url={url}"});
  ASSERT_EQ(parsed.error, "");
  const std::vector<std::string> lines = DescribeBackends(parsed.config);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "dwz.cn: local links under http://127.0.0.1/");
  EXPECT_EQ(lines[1], "is.gd: upstream at api.example");
  EXPECT_EQ(lines[2], "t.cn: local links under http://127.0.0.1/");
}

TEST(SecretVariableName, SpellsTheTokenInUpperCase) {
  EXPECT_EQ(SecretVariableName("dwz.cn"), "TESSARO_RELAY_SECRET_DWZ_CN");
  EXPECT_EQ(SecretVariableName("is.gd"), "TESSARO_RELAY_SECRET_IS_GD");
}

TEST(ParseListenAddress, ReadsHostAndPort) {
  EXPECT_EQ(ParseListenAddress("[::1]:8086")->host, "::1");
  EXPECT_EQ(ParseListenAddress("[::1]:8086")->Text(), "[::1]:8086");
  EXPECT_EQ(ParseListenAddress("localhost:0")->port, 0);
  for (const char* bad : {"", ":80", "host:", "host", "::1:80", "[::1]", "host:-1", "host:80x"}) {
    EXPECT_FALSE(ParseListenAddress(bad)) << bad;
  }
}

}  // namespace

namespace {

TEST(ServerSettings, DefaultsFollowTheMachine) {
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  RelayConfig config;
  ServerSettings limits = RelayInstance::LimitsOf(config);
  EXPECT_EQ(limits.ioThreads, cores);
  EXPECT_EQ(limits.workerThreads, 64u);
  EXPECT_EQ(limits.maxConnections, DefaultMaxConnections(DescriptorLimit(), 64, UpstreamSocketBound(config)));
  config.ioThreads = 1000;  // at most one per core
  config.maxConnections = 7;
  limits = RelayInstance::LimitsOf(config);
  EXPECT_EQ(limits.ioThreads, cores);
  EXPECT_EQ(limits.maxConnections, 7u);
}

TEST(ServerSettings, TheConnectionCapLeavesDescriptorsForTheRest) {
  EXPECT_EQ(DefaultMaxConnections(1 << 20, 64, 32), DefaultConnectionCap);
  EXPECT_EQ(DefaultMaxConnections(1024, 64, 0), 1024u - 256 - 3 * 64);
  EXPECT_EQ(DefaultMaxConnections(300, 64, 0), 1u);
  // Upstream calls wait on their sockets, not on workers: few workers do
  // not bound how many sockets they hold.
  EXPECT_EQ(DefaultMaxConnections(1024, 4, 256), 1024u - 256 - 3 * 4 - 256);
}

TEST(ServerSettings, EveryUpstreamTypeMayHoldItsConcurrencyOfSockets) {
  RelayConfig config;
  config.types.clear();
  config.types["local"] = {};
  EXPECT_EQ(UpstreamSocketBound(config), 0u);
  config.upstreamConcurrency = 128;
  config.types["far"].upstreamTemplate = "https://far.example/api?url={url}";
  config.types["farther"].upstreamTemplate = "https://farther.example/api?url={url}";
  EXPECT_EQ(UpstreamSocketBound(config), 256u);
}

}  // namespace
