#!/usr/bin/env bash
# Measures creation and redirect throughput of a release build of the relay
# on 127.0.0.1 with wrk: bounded in time (a few seconds per run) and local
# only. Usage: relay/bench/run_wrk.sh [BUILD_DIR] [SYNC]
#   BUILD_DIR  a configured native build tree (default build/relay-bench,
#              configured here as Release without sanitizers)
#   SYNC       full (default, what ships) or normal
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/relay-bench}
sync=${2:-full}
duration=${DURATION:-5s}

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
fi
cmake --build "$build" --target tessaro-relay -j >/dev/null

work=$(mktemp -d)
relay_pid=
cleanup() {
  if [ -n "$relay_pid" ]; then kill "$relay_pid" 2>/dev/null || true; wait "$relay_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

"$build/relay/tessaro-relay" --listen 127.0.0.1:0 --db "$work/links.db" --sync "$sync" >"$work/out" 2>"$work/err" &
relay_pid=$!
for _ in $(seq 50); do grep -q listening "$work/out" && break; sleep 0.1; done
port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\),.*/\1/p' "$work/out")
[ -n "$port" ] || { cat "$work/err"; exit 1; }
url="http://127.0.0.1:$port"

echo "== creation: new addresses, sync=$sync, wrk -t2 -c16 -d$duration"
wrk -t2 -c16 -d"$duration" -s "$here/create_links.lua" "$url/url.php"

echo "== creation, one connection per request as the program makes them, wrk -t2 -c16 -d$duration"
wrk -t2 -c16 -d"$duration" -H "Connection: close" -s "$here/create_links.lua" "$url/url.php"

sqlite3 "$work/links.db" "SELECT code FROM links ORDER BY random() LIMIT 10000" >"$work/codes"
echo "== redirects: $(wc -l <"$work/codes") known codes, wrk -t2 -c16 -d$duration"
CODES="$work/codes" wrk -t2 -c16 -d"$duration" -s "$here/redirect_links.lua" "$url"
echo "== links stored: $(sqlite3 "$work/links.db" 'SELECT count(*) FROM links')"
