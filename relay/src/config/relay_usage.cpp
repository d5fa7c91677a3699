#include "config/relay_config.h"

std::string UsageText() {
  return R"(Usage: tessaro-relay [OPTION]...
The short-link relay of Tessaro: answers POST /url.php (form fields url and
type) with a short link, and redirects GET /<code> to the stored address,
counting one visit of the link per redirect. Its web pages: GET / to shorten
many addresses at once, GET /<code>+ for a link's visits; for scripts
POST /api/batch and GET /api/links/<code> (JSON).

  --listen HOST:PORT         address to listen on (default 127.0.0.1:80;
                             port 0 picks a free one and prints it)
  --db FILE                  database file (default tessaro-relay.db in the
                             working directory)
  --db postgresql://USER@HOST:PORT/DBNAME
                             a PostgreSQL database instead, shared by any
                             number of relays (libpq's URI: ?sslmode=...,
                             ?host=/run/postgresql for a socket); its
                             password comes from PGPASSWORD, a pgpass file
                             or a private --config file
  --db-connections N         connections to a PostgreSQL server per relay,
                             1 to 100 (default 8)
  --cache-size N             codes kept in memory for redirects (default
                             100000; 0 turns it off)
  --count-visits yes|no      count a visit of a link on every GET /<code>
                             redirect, per UTC day, nothing about the visitor;
                             written once a second, so a kill -9 loses at most
                             the last second (default yes)
  --public-base URL          start of the short links of all type tokens
                             (default http://127.0.0.1/)
  --public-base TOKEN=URL    the same for one type token
  --backend TOKEN=local      mint and serve the links of TOKEN here (default)
  --backend TOKEN=TEMPLATE   ask a plain-text shortener API instead; TEMPLATE
                             is its address with {url} and optionally
                             {secret}, e.g.
                             https://is.gd/create.php?format=simple&url={url}
  --sync full|normal         for a database file: full (default): every
                             answered link is on disk, power cuts included;
                             normal: faster, survives a crash of the relay
                             but maybe not of the machine (PostgreSQL always
                             commits each link before it is answered)
  --code-length N            characters of a new code, 7 to 16 (default 7)
  --threads N                worker threads for the database and upstream
                             calls (default 64)
  --io-threads N             at most N threads for the connections' I/O
                             (default one per core)
  --max-connections N        connections held open at once; past it a new
                             one gets 503 and is closed (default 10000, less
                             when the descriptor limit is lower)
  --request-timeout SEC      longest time a client may take to send one
                             request (default 10)
  --keep-alive-timeout SEC   longest idle time between requests of one
                             connection (default 5)
  --upstream-timeout MS      longest upstream call (default 8000, at most
                             15000: the program waits 18 s)
  --upstream-concurrency N   upstream calls in flight per type token; more
                             are refused at once with 503 (default 16)
  --rate-limit N             posts to /url.php per second and client (an
                             IPv6 one by its /64), pages and /api requests
                             alike, a batch counting as its lines; redirects
                             are not limited; 0 turns it off (default 200,
                             above what the program ever posts)
  --rate-burst N             posts at once before the rate applies
                             (default 1000)
  --link-quota N             new links per client and hour, repeats of
                             stored ones not counted; past it new addresses
                             get 429 until the hour is over; 0 turns it off
                             (default 100000)
  --limit-loopback yes|no    apply rate limit and quota to clients on this
                             machine too (default no: the program on the
                             same machine posts hundreds a second)
  --trusted-proxy ADDR       a reverse proxy in front (an IP address; may be
                             given again for more): from it, the right-most
                             address of X-Forwarded-For that is no trusted
                             proxy is the client for rate limit and quota;
                             from anyone else that header is ignored
                             (default: none)
  --max-links N              links the database may hold; past it new
                             addresses get 507, stored ones still answer;
                             0: no cap (default 50000000)
  --config FILE              read "name = value" lines (the option names
                             above without "--") before the command line;
                             it may hold "secret = TOKEN=VALUE" lines, then
                             it must be mode 600 and owned by the relay user
  -h, --help                 show this text

Type tokens are t.cn, dwz.cn and is.gd. A {secret} comes from the
environment variable TESSARO_RELAY_SECRET_<TOKEN> (e.g.
TESSARO_RELAY_SECRET_DWZ_CN) or from the config file, never from the command
line. GET /healthz answers "ok" while the database takes writes (503
otherwise), then "links: N/CAP", "storage: writable|failing|unreachable"
and "connections: N/CAP" (open connections of --max-connections).
)";
}
