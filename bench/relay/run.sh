#!/usr/bin/env bash
# The relay's benchmarks, in one run on loopback; not part of the test
# command. Builds the relay and the bare insert loop (Release, in
# build/bench-relay) and measures:
#   - wrk at 1, 16, 64 and 256 connections, new links and redirects, for
#     the relay (--sync full; new links each time on a new file, from a
#     relay of their own) beside nginx's fixed answers
#     (bench/relay/nginx.conf.in), and for new links beside the bare
#     insert loop: SQLite alone on a new file of the same disk, with
#     transactions as large as the connection count, the most that
#     grouped commits could reach there;
#   - the same requests at 64 connections with --latency while a helper
#     process holds BENCH_SLOW slow connections (half a request head each);
#   - the resident size of the relay with BENCH_IDLE idle kept-alive
#     connections open, per connection (VmRSS before and after).
# In each round the three are measured one after the other at each
# connection count, so that other load falls on all alike.
# Raw figures go to RESULTS_DIR, the tables to RESULTS_DIR/summary.md.
#   bench/relay/run.sh [RESULTS_DIR]     (default build/bench-results/relay)
# Settings, from the environment:
#   BENCH_RUNS         rounds of the wrk table (3); each figure is the median
#   BENCH_WRK_SECONDS  length of one wrk run (5)
#   BENCH_SLOW         slow connections held for the latency runs (2000)
#   BENCH_IDLE         idle connections for the memory figure (10000)
#   BENCH_JOBS         build jobs (all cores)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=common.sh
. "$here/common.sh"
new_results_folder relay "${1:-}"
new_run_folder relay-bench
runs=${BENCH_RUNS:-3}
seconds=${BENCH_WRK_SECONDS:-5}
slow=${BENCH_SLOW:-2000}
idle=${BENCH_IDLE:-10000}
connection_counts="1 16 64 256"

# Thousands of connections on both ends; the relays and helpers inherit it.
ulimit -n 65536 2>/dev/null || ulimit -n "$(ulimit -Hn)"

# Deadlines of a minute, so that the held crowds stay for the whole of a
# measurement.
relay_options=(--sync full --request-timeout 60 --keep-alive-timeout 60)

# hold NAME PORT COUNT MODE: a helper holding COUNT connections until
# stop_hold NAME, or two minutes at most.
hold() {
  local name=$1 port=$2 count=$3 mode=$4
  python3 "$here/hold_connections.py" "$port" "$count" "$mode" 120 >"$run/$name.hold" 2>&1 &
  echo $! >"$run/$name-hold.pid"
  for _ in $(seq 600); do
    grep -q holding "$run/$name.hold" && return 0
    kill -0 "$(cat "$run/$name-hold.pid")" 2>/dev/null || break
    sleep 0.1
  done
  echo "bench: $name: the helper could not hold $count connections: $(cat "$run/$name.hold")" >&2
  return 1
}
stop_hold() {
  kill "$(cat "$run/$1-hold.pid")" 2>/dev/null || true
  wait "$(cat "$run/$1-hold.pid")" 2>/dev/null || true
  rm -f "$run/$1-hold.pid"
}

say "building the relay and the bare insert loop, Release"
bench_relay bare_insert_loop
bare=$build/bench/relay/bare_insert_loop

{
  echo "cpu: $(cpu_name)"
  echo "memory: $(free -g | awk '/^Mem:/ {print $2}') GB"
  echo "system: $(system_name)"
  echo "nginx: $(nginx -v 2>&1 | cut -d/ -f2), wrk: $(wrk_version), sqlite: $(sqlite3 --version | cut -d' ' -f1)"
  echo "relay: $(relay_commit)"
  echo "date: $(utc_now), rounds $runs, $seconds s a wrk run"
  echo "load average at the start: $(load_now)"
} | tee "$results/machine.txt"

say "servers: the relay (--sync full) and nginx's fixed answers"
declare -A port
port[relay]=$(start_relay relay "$relay" "${relay_options[@]}")
python3 "$here/make_links.py" "${port[relay]}" 1000 "$run/relay.codes"
port[nginx]=$(start_fixed_nginx)
cp "$run/relay.codes" "$run/nginx.codes"
echo "relay :${port[relay]}, nginx :${port[nginx]}"

say "wrk: new links and redirects at $connection_counts connections, $runs rounds"
for r in $(seq 1 "$runs"); do
  for c in $connection_counts; do
    new_links_on_a_new_file "throughput round $r target relay kind create" "$c" "${relay_options[@]}"
    BENCH_RUN_ID="r$r-c$c" wrk_line "throughput round $r target nginx kind create" new_links.lua "${port[nginx]}" "$c"
    for target in relay nginx; do
      BENCH_CODES=$run/$target.codes wrk_line "throughput round $r target $target kind redirect" redirects.lua \
        "${port[$target]}" "$c"
    done
    bare_line "throughput round $r target bare kind create" "$bare" "$c"
  done
done | tee "$results/throughput.txt"

say "latency at 64 connections while $slow slow connections are held"
hold relay-slow "${port[relay]}" "$slow" half-head
BENCH_RUN_ID="slow" wrk_line "slow target relay held $slow kind create" new_links.lua "${port[relay]}" 64 \
  --latency --timeout 2s | tee "$results/slow.txt"
BENCH_CODES=$run/relay.codes wrk_line "slow target relay held $slow kind redirect" redirects.lua \
  "${port[relay]}" 64 --latency --timeout 2s | tee -a "$results/slow.txt"
stop_hold relay-slow

say "memory: resident size of the relay here with $idle idle connections"
memory_port=$(start_relay memory "$relay" "${relay_options[@]}")
python3 "$here/make_links.py" "$memory_port" 100 "$run/memory.codes"
memory_pid=$(cat "$run/memory.pid")
rss() { awk '/^VmRSS/ {print $2}' "/proc/$memory_pid/status"; }
before=$(rss)
hold memory "$memory_port" "$idle" idle
sleep 1
after=$(rss)
stop_hold memory
echo "memory target relay idle $idle rss_before_kb $before rss_after_kb $after" \
  "bytes_per_connection $(((after - before) * 1024 / idle))" | tee "$results/memory.txt"

say "summary"
python3 "$here/summarise.py" "$results" | tee "$results/summary.md"
