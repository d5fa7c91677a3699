#!/usr/bin/env bash
# Local links and redirects while an upstream stalls: 100 posts for an
# upstream type token hang on a port that takes connections and never
# answers, and wrk measures local posts and redirects meanwhile (their
# latency is the figure: the target is 100 ms at most). A release build on
# 127.0.0.1, bounded in time (two wrk runs of DURATION, default 5 s).
# RELAY_OPTIONS adds options to the relay's (e.g. "--threads 4
# --upstream-concurrency 128": more stalled posts than worker threads).
# Usage: bench/relay/stalled_upstream.sh [BUILD_DIR]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/bench-relay}
duration=${DURATION:-5s}
stalled_posts=100

# shellcheck source=common.sh
. "$here/common.sh"
release_tree "$build" tessaro-relay

work=$(mktemp -d)
run=$work
pids=()
cleanup() {
  stop_pid_files "$run"/*.pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The stalled upstream: listens with a deep backlog and never accepts, so
# the relay's calls connect and then wait for an answer that never comes.
python3 -c '
import socket, sys, time
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(512)
print(s.getsockname()[1], flush=True)
time.sleep(120)
' >"$work/stalled" &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/stalled" ] && break; sleep 0.1; done
stalled_port=$(head -1 "$work/stalled")

echo "== load average before: $(load_now)"
# shellcheck disable=SC2086 # RELAY_OPTIONS is a list of options
port=$(start_relay links "$build/relay/tessaro-relay" \
  --backend "is.gd=http://127.0.0.1:$stalled_port/create?url={url}" --upstream-timeout 15000 ${RELAY_OPTIONS:-})
url="http://127.0.0.1:$port"

echo "== $stalled_posts posts for is.gd, whose upstream never answers"
for i in $(seq "$stalled_posts"); do
  curl -s -o /dev/null -w "%{http_code} %{time_total}\n" --max-time 30 \
    --data "url=http%3A%2F%2Fstalled.example%2F$i&type=is.gd" "$url/url.php" >>"$work/stalled_answers" &
done
sleep 1

echo "== meanwhile: new local links (t.cn), wrk -t2 -c16 -d$duration --latency"
BENCH_RUN_ID=stalled wrk -t2 -c16 -d"$duration" --latency -s "$here/new_links.lua" "$url/"

sqlite3 "$work/links.db" "SELECT code FROM links ORDER BY random() LIMIT 10000" >"$work/codes"
if [ -s "$work/codes" ]; then
  echo "== meanwhile: redirects of $(wc -l <"$work/codes") known codes, wrk -t2 -c16 -d$duration --latency"
  BENCH_CODES="$work/codes" wrk -t2 -c16 -d"$duration" --latency -s "$here/redirects.lua" "$url/"
else
  echo "== meanwhile: no local link was made, so no redirects to measure"
fi

echo "== the stalled posts, as they ended (status, count, slowest s)"
wait_until=$((SECONDS + 30))
while [ "$(wc -l <"$work/stalled_answers")" -lt "$stalled_posts" ] && [ $SECONDS -lt $wait_until ]; do sleep 0.5; done
awk '{ n[$1]++; if ($2 > most[$1]) most[$1] = $2 } END { for (s in n) printf "%s %d %.3f\n", s, n[s], most[s] }' \
  "$work/stalled_answers" | sort
echo "== load average after: $(load_now)"
