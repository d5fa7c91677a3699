#!/usr/bin/env bash
# What counting visits costs redirects, and what a batch saves against
# single posts, in one run on loopback; not part of the test command.
# Builds the relay here (Release) and measures:
#   - redirects of 1,000 cached codes with wrk at BENCH_CONNECTIONS
#     connections, against two relays started alike but for
#     --count-visits yes and no, taking turns round after round so that
#     other load on the machine falls on both alike; then every visit the
#     counting relay answered is looked for in its counts;
#   - 1,000 new addresses as one POST /api/batch against 1,000 posts to
#     /url.php one after the other, over one connection each
#     (batch_against_posts.py), on a database file with --sync full.
# Raw lines go to RESULTS_DIR/visits.txt, the tables to RESULTS_DIR/visits.md.
#   bench/relay/visits.sh [RESULTS_DIR]     (default build/bench-results/relay-visits)
# Settings, from the environment:
#   BENCH_RUNS         rounds; each figure is the median (5)
#   BENCH_WRK_SECONDS  length of one wrk run (5)
#   BENCH_CONNECTIONS  wrk connections (64)
#   BENCH_JOBS         build jobs (all cores)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=common.sh
. "$here/common.sh"
new_results_folder relay-visits "${1:-}"
new_run_folder relay-visits
runs=${BENCH_RUNS:-5}
seconds=${BENCH_WRK_SECONDS:-5}
connections=${BENCH_CONNECTIONS:-64}

ulimit -n 65536 2>/dev/null || ulimit -n "$(ulimit -Hn)"

# redirects NAME PORT ROUND: one wrk run over NAME's codes, one line.
redirects() {
  local name=$1 port=$2 round=$3 out
  out=$(BENCH_CODES=$run/$name.codes wrk -t4 -c"$connections" -d"${seconds}s" -s "$here/redirects.lua" \
    "http://127.0.0.1:$port/" 2>&1)
  echo "visits round $round relay $name answered $(awk '/requests in/ {print $1}' <<<"$out")" \
    "rps $(awk '/^Requests\/sec/ {print $2}' <<<"$out")" \
    "error_answers $(awk '/^error answers/ {print $NF}' <<<"$out")"
}

say "building the relay here, Release"
bench_relay

{
  echo "cpu: $(cpu_name)"
  echo "system: $(system_name), load $(load_now)"
  echo "wrk: $(wrk_version), relay: $(relay_commit)"
  echo "date: $(utc_now), rounds $runs, $seconds s a wrk run, $connections connections"
} | tee "$results/machine.txt"

say "redirects at $connections connections, counting on and off, $runs rounds"
declare -A port
port[counting]=$(start_relay counting "$relay" --sync full --count-visits yes)
port[quiet]=$(start_relay quiet "$relay" --sync full --count-visits no)
for name in counting quiet; do
  [ -n "${port[$name]}" ] || { cat "$run/$name.err" >&2; exit 1; }
  python3 "$here/make_links.py" "${port[$name]}" 1000 "$run/$name.codes"
done
for r in $(seq 1 "$runs"); do
  order="counting quiet"
  [ $((r % 2)) -eq 0 ] && order="quiet counting"
  for name in $order; do redirects "$name" "${port[$name]}" "$r"; done
done | tee "$results/visits.txt"

# wrk counts the answers it read to the end; the relay counts each it
# sent, so it may count the few that were on their way when wrk stopped.
sleep 2
python3 - "${port[counting]}" "$run/counting.codes" <<'PY' | tee -a "$results/visits.txt"
import http.client, json, sys
connection = http.client.HTTPConnection("127.0.0.1", int(sys.argv[1]), timeout=10)
total = 0
for code in open(sys.argv[2]).read().split():
    connection.request("GET", "/api/links/" + code)
    total += json.loads(connection.getresponse().read())["visits"]
print("visits counted %d" % total)
PY

say "1,000 new addresses: one batch against 1,000 posts, one connection, $runs rounds"
port[batch]=$(start_relay batch "$relay" --sync full)
python3 "$here/batch_against_posts.py" "${port[batch]}" "$runs" | tee -a "$results/visits.txt"

say "summary"
python3 "$here/summarise_visits.py" "$results/visits.txt" | tee "$results/visits.md"
