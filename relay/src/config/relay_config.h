// Everything the relay can be told at start-up, with defaults that run out
// of the box: the program's default relay host, a database in the working
// directory, and local short links for all three type tokens. Each default
// is written once: here, or where the part it sets keeps it (the server's
// deadlines and threads, an upstream's bounds, the client limits), and
// --help shows them from a configuration made with them.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/zone_time.h"
#include "limits/service_limits.h"
#include "server/listen_address.h"
#include "server/server_settings.h"
#include "service/upstream_backend.h"
#include "storage/sync_mode.h"
#include "takedowns/abuse_desk.h"
#include "takedowns/listed_hosts.h"

// What the links start with unless --public-base says otherwise.
inline constexpr const char* DefaultPublicBase = "http://127.0.0.1/";

struct TypeSettings {
  std::string publicBase = DefaultPublicBase;  // ends in '/'
  std::string upstreamTemplate;                 // empty: minted locally
  std::string secret;                           // for {secret} in the template

  bool operator==(const TypeSettings&) const = default;
};

// Settings of their defaults for every type token.
std::map<std::string, TypeSettings> DefaultTypeSettings();

struct RelayConfig {
  ListenAddress listen{"127.0.0.1", 80};
  // A database file, or a PostgreSQL connection URI (OpenEngine tells them apart).
  std::string databasePath = "tessaro-relay.db";
  // A hot standby of a PostgreSQL database, read first by redirects and
  // pages; "" reads the database itself.
  std::string databaseReadUri;
  std::map<std::string, TypeSettings> types = DefaultTypeSettings();  // one per type token
  SyncMode syncMode = SyncMode::Full;           // for a database file
  size_t databaseConnections = 8;               // per process, to a database server
  size_t cacheEntries = 100000;                 // codes kept in memory for redirects
  bool countVisits = true;                      // redirects count a visit of their link
  std::chrono::minutes zoneOffset = ChinaStandardTime;  // of the pages' times and the visits' days
  size_t codeLength = 7;
  size_t threads = ServerSettings{}.workerThreads;  // workers for the store and upstream calls
  size_t ioThreads = 0;        // at most this many I/O threads; 0: one per core
  size_t maxConnections = 0;   // 0: sized to the descriptor limit, at most DefaultConnectionCap
  std::chrono::seconds requestTimeout = ConnectionLimits{}.requestTimeout;
  std::chrono::seconds keepAliveTimeout = ConnectionLimits{}.keepAliveTimeout;
  std::chrono::milliseconds upstreamTimeout = UpstreamSettings{}.totalTimeout;
  size_t upstreamConcurrency = UpstreamSettings{}.maxInFlight;  // per backend
  ServiceLimits limits;
  // Proxies whose X-Forwarded-For names the client for the limits
  // (canonical IP addresses); the header of anyone else is ignored.
  std::set<std::string> trustedProxies;
  // Clients besides loopback that /metrics answers (canonical IP addresses).
  std::set<std::string> metricsAllowed;
  // The listener of the admin pages; none: no admin pages. Clients besides
  // loopback it answers (canonical IP addresses), and the file of the
  // admin's password hash.
  std::optional<ListenAddress> adminListen;
  std::set<std::string> adminAllowed;
  std::string adminPasswordFile;
  // Where each request's line goes: a file, "-" for standard output, or
  // nowhere when empty.
  std::string accessLog;
  // Where the process id is written once the relay listens, removed when
  // it stops; "" for none.
  std::string pidFile;
  // Files of hosts whose addresses are neither shortened nor redirected to.
  std::vector<BlocklistFile> blocklistFiles;
  // Where the public reports abuse to the operator (a mailto: or https:
  // URI), "" for nowhere but the report form.
  std::string abuseContact;
  // Open reports of the public the database may hold; 0: no cap.
  std::uint64_t maxOpenReports = DefaultMaxOpenReports;
  // DNS blocklists that new addresses' hosts are looked up in, the
  // resolver asked ("HOST:PORT", "" for the system's), and whether an
  // unanswered lookup refuses the address.
  std::vector<std::string> dnsblZones;
  std::string dnsServer;
  bool dnsblFailClosed = false;
  // Where each new abuse report is posted as JSON, "" for nowhere.
  std::string reportWebhook;
  // Days a link's creator mark is kept; 0 keeps none.
  size_t creatorDays = 30;
  // Days a batch's record (its page and CSV) is kept; 0 keeps none.
  size_t batchDays = 90;

  // The public bases as "host:port" (the host canonical, as
  // NormalisedAddress::host): addresses on them are the relay's own links
  // and are not shortened again (OwnHostSet says which ports count).
  std::set<std::string> OwnHosts() const;

  bool operator==(const RelayConfig&) const = default;
};

struct ParsedArguments {
  RelayConfig config;
  bool helpWanted = false;
  bool versionWanted = false;
  std::string error;  // one line for the operator; empty on success
};

using EnvironmentLookup = std::function<std::optional<std::string>(const std::string&)>;

// `arguments` without the program name. The config file named by --config
// is read first, then the command line overrides it. A secret comes from
// the environment variable TESSARO_RELAY_SECRET_<TOKEN> (the token upper
// case, every other character '_': TESSARO_RELAY_SECRET_DWZ_CN) or from a
// "secret" line of a private config file.
ParsedArguments ParseArguments(const std::vector<std::string>& arguments, const EnvironmentLookup& environment);

// The name of the environment variable holding the secret for `token`.
std::string SecretVariableName(const std::string& token);

// A command of tessaro-relay as --help lists it: "block", "CODE...
// [--reason TEXT]" and what it does; the server's name is empty.
struct CommandUsage {
  std::string name;
  std::string usage;
  std::string what;
};

// The text of --help, with a line for each of `commands` at the top and
// what each does below.
std::string UsageText(const std::vector<CommandUsage>& commands);
