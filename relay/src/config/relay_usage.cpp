#include "config/option_table.h"
#include "config/relay_config.h"

std::string UsageText() {
  return R"(Usage: tessaro-relay [OPTION]...
The short-link relay of Tessaro: answers POST /url.php (form fields url and
type) with a short link, and redirects GET /<code> to the stored address,
counting one visit of the link per redirect. Its web pages: GET / to shorten
many addresses at once, GET /<code>+ for a link's visits; for scripts
POST /api/batch and GET /api/links/<code> (JSON).

)" + OptionsHelp() + R"(  -h, --help                 show this text
      --version              show the relay's version

Type tokens are t.cn, dwz.cn and is.gd. A {secret} comes from the
environment variable TESSARO_RELAY_SECRET_<TOKEN> (e.g.
TESSARO_RELAY_SECRET_DWZ_CN) or from the config file, never from the command
line. GET /healthz answers "ok" while the database takes writes (503
otherwise), then "links: N/CAP", "storage: writable|failing|unreachable"
and "connections: N/CAP" (open connections of --max-connections).
)";
}
