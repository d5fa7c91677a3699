#!/usr/bin/env bash
# What an end costs a link's redirects, in one run on loopback; not part of
# the test command. Builds the relay here (Release) and, on a database file
# (--sync full) and on a private PostgreSQL cluster, makes 1,000 plain
# links, 1,000 with a limit on their visits (1,000,000, never reached here)
# and 1,000 that end only by time (ending_links.py), then redirects each
# kind with wrk (redirects.lua, 64 connections, every code in turn), the
# three kinds one after the other in each round, so that other load falls
# on all alike. A plain link's redirect comes from the relay's cache, and
# so does a timed one's, its time held beside its address and read against
# the relay's clock; a limited one's is an update committed by the database.
# Raw lines go to RESULTS_DIR/ends.txt.
#   bench/relay/ends.sh [RESULTS_DIR]     (default build/bench-results/relay-ends)
# Settings, from the environment:
#   BENCH_RUNS         rounds (3); each figure is the median
#   BENCH_WRK_SECONDS  length of one wrk run (5)
#   BENCH_JOBS         build jobs (all cores)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=common.sh
. "$here/common.sh"
new_results_folder relay-ends "${1:-}"
new_run_folder relay-ends
runs=${BENCH_RUNS:-3}
seconds=${BENCH_WRK_SECONDS:-5}
connections=64

say "building the relay here, Release"
bench_relay

out=$results/ends.txt
{
  echo "cpu: $(cpu_name)"
  echo "load average at the start: $(load_now)"
  echo "rounds $runs, $seconds s a wrk run at $connections connections, 1,000 codes of each kind"
} | tee "$out"

# redirect_rounds ENGINE PORT: the three kinds in turn, $runs times.
redirect_rounds() {
  local engine=$1 port=$2
  python3 "$here/ending_links.py" "$port" 1000 "$run/$engine"
  for round in $(seq "$runs"); do
    for kind in plain limited timed; do
      BENCH_CODES=$run/$engine.$kind wrk_line "$engine $kind round $round" redirects.lua "$port" "$connections" --latency |
        tee -a "$out"
    done
  done
}

say "a file, --sync full"
port=$(start_relay file "$relay" --sync full)
redirect_rounds file "$port"

say "PostgreSQL"
start_postgres "$run/pg"
uri=$(create_database "$run/pg" links)
port=$(start_relay server "$relay" --db "$uri")
redirect_rounds server "$port"

say "medians"
python3 - "$out" <<'PY' | tee -a "$out"
import statistics
import sys

figures = {}
for line in open(sys.argv[1]):
    words = line.split()
    if len(words) < 6 or words[2] != "round":
        continue
    values = dict(zip(words[4::2], words[5::2]))
    figures.setdefault((words[0], words[1]), []).append(values)
for engine in ("file", "server"):
    plain = statistics.median(float(v["rps"]) for v in figures[(engine, "plain")])
    for kind in ("plain", "limited", "timed"):
        runs = figures[(engine, kind)]
        rps = statistics.median(float(v["rps"]) for v in runs)
        p99 = statistics.median([float(v["p99_ms"]) for v in runs if v["p99_ms"] != "none"] or [float("nan")])
        bad = sum(int(v["error_answers"]) for v in runs)
        print(f"median {engine} {kind}: {rps:.0f} redirects/s ({rps / plain:.3f}x plain), p99 {p99:.2f} ms, "
              f"error answers {bad}")
PY
