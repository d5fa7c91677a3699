#!/usr/bin/env bash
# Every figure of the relay's current speed targets side by side, in one
# run on loopback; not part of the test command. Builds the relay and the
# bare insert loop (Release, in build/bench-relay), starts a private
# PostgreSQL cluster (fsync on) in a temporary folder and, round after
# round, with everything up and taking turns so that other load falls on
# all alike, measures with wrk:
#   - new links on a new file (--sync full) at 64 and 256 connections,
#     beside the bare insert loop with transactions of 64 and 256;
#   - new links at 256 connections with --threads 16 and with --threads 64;
#   - redirects of 1,000 codes at 1, 64 and 256 connections, the relay on
#     a file beside nginx's fixed 301 (bench/relay/nginx.conf.in);
#   - new links at 64 connections through the shipped site
#     (relay/nginx-relay.conf) with one and with four relays over
#     PostgreSQL, beside pgbench inserting the relay's rows
#     (pgbench_links.sql, 16 a transaction) from 32 connections into the
#     four relays' own table.
# Then one table: each target's figure, its ratio, met or missed.
# Raw lines go to RESULTS_DIR/targets.txt, the table to
# RESULTS_DIR/targets.md.
#   bench/relay/targets.sh [RESULTS_DIR]   (default build/bench-results/relay-targets)
# Settings, from the environment:
#   BENCH_RUNS         rounds; each figure is the median (3)
#   BENCH_WRK_SECONDS  length of one wrk or pgbench run (5)
#   BENCH_JOBS         build jobs (all cores)
#   BENCH_RELAY_BEFORE another relay binary (an older build) whose redirects
#                      are measured beside, on a file of its own, in the
#                      same rounds
#   BENCH_PG_OPTIONS   more options for the relays over PostgreSQL, say
#                      "--db-connections 4" for fewer writers each
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=common.sh
. "$here/common.sh"
new_results_folder relay-targets "${1:-}"
new_run_folder relay-targets
runs=${BENCH_RUNS:-3}
seconds=${BENCH_WRK_SECONDS:-5}

ulimit -n 65536 2>/dev/null || ulimit -n "$(ulimit -Hn)"

file_options=(--sync full)

say "building the relay and the bare insert loop, Release"
bench_relay bare_insert_loop
bare=$build/bench/relay/bare_insert_loop

say "a private PostgreSQL cluster"
start_postgres "$run/pg" -c max_connections=200

{
  echo "cpu: $(cpu_name)"
  echo "system: $(system_name)"
  echo "postgresql: $("$pg_bin/postgres" --version | awk '{print $3}'), nginx: $(nginx -v 2>&1 | cut -d/ -f2), wrk: $(wrk_version)"
  echo "relay: $(relay_commit)"
  echo "date: $(utc_now), rounds $runs, $seconds s a run"
  echo "load average at the start: $(load_now)"
} | tee "$results/machine.txt"

say "servers: a relay on a file and nginx's fixed answers; one and four relays over PostgreSQL behind the site"
declare -A port
port[relay]=$(start_relay relay "$relay" "${file_options[@]}")
python3 "$here/make_links.py" "${port[relay]}" 1000 "$run/relay.codes"
port[nginx]=$(start_fixed_nginx)
cp "$run/relay.codes" "$run/nginx.codes"
redirect_targets="relay nginx"
if [ -n "${BENCH_RELAY_BEFORE:-}" ]; then
  port[before]=$(start_relay before "$BENCH_RELAY_BEFORE" "${file_options[@]}")
  python3 "$here/make_links.py" "${port[before]}" 1000 "$run/before.codes"
  redirect_targets="relay before nginx"
fi
pg4_uri=
for count in 1 4; do
  uri=$(create_database "$run/pg" "links_$count")
  [ "$count" -eq 4 ] && pg4_uri=$uri
  # shellcheck disable=SC2086 # options, split on purpose
  start_relays "pg$count" "$count" "$uri" --trusted-proxy 127.0.0.1 ${BENCH_PG_OPTIONS:-}
  port[pg$count]=$(start_balancer "pg$count")
done
echo "relay :${port[relay]}, nginx :${port[nginx]}, site over 1 relay :${port[pg1]}, over 4 :${port[pg4]}"

# pgbench_line LABEL URI CLIENTS: pgbench_links.sql on URI from CLIENTS
# connections for $seconds, as one line like wrk_line's, in rows a second.
pgbench_line() {
  local label=$1 uri=$2 clients=$3 tps
  tps=$(as_server "$pg_bin/pgbench" -n -M prepared -c "$clients" -j 4 -T "$seconds" -f "$here/pgbench_links.sql" \
    "$uri" 2>&1 | awk '/^tps = / {print $3; exit}')
  echo "$label connections $clients answered 0 rps $(awk -v t="${tps:-0}" 'BEGIN {printf "%.0f", t * 16}')" \
    "error_answers 0 timeouts 0 p99_ms none"
}

say "$runs rounds, every setup in turn in each"
for r in $(seq "$runs"); do
  for c in 64 256; do
    new_links_on_a_new_file "targets round $r setup file kind create" "$c" "${file_options[@]}"
    bare_line "targets round $r setup bare kind create" "$bare" "$c"
  done
  for threads in 16 64; do
    new_links_on_a_new_file "targets round $r setup threads$threads kind create" 256 "${file_options[@]}" \
      --threads "$threads"
  done
  for c in 1 64 256; do
    for target in $redirect_targets; do
      BENCH_CODES=$run/$target.codes wrk_line "targets round $r setup $target kind redirect" redirects.lua \
        "${port[$target]}" "$c"
    done
  done
  for count in 1 4; do
    BENCH_RUN_ID="pg$count-r$r" wrk_line "targets round $r setup pg$count kind create" new_links.lua \
      "${port[pg$count]}" 64
  done
  pgbench_line "targets round $r setup pgbench kind create" "$pg4_uri" 32
done | tee "$results/targets.txt"

say "targets"
python3 "$here/summarise_targets.py" "$results/targets.txt" | tee "$results/targets.md"
