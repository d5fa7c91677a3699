#!/usr/bin/env bash
# Several relay processes over one PostgreSQL behind nginx, in one run on
# loopback; not part of the test command. Builds the relay here (Release),
# starts a private PostgreSQL cluster (fsync on, the server's defaults but
# room for all relays' connections) in a temporary folder, and measures
# with wrk through nginx (the shipped relay/nginx-relay.conf,
# worker_processes auto) at BENCH_CONNECTIONS connections:
#   - new links and redirects of cached codes with 1, 2 and 4 relays over
#     PostgreSQL (--trusted-proxy 127.0.0.1, as the README says to run them);
#   - the same with one relay on a database file (--sync full);
#   - nginx's fixed answers on the same machine (bench/relay/nginx.conf.in),
#     and the shipped site in front of them: the ceiling of any backend
#     behind that site;
#   - the bare insert loop (SQLite alone on a new file of the same disk,
#     transactions of BENCH_CONNECTIONS inserts): the ceiling of new links
#     on the file.
# Everything is stopped and removed at the end. Raw lines go to
# RESULTS_DIR/fleet.txt, the table to RESULTS_DIR/fleet.md.
#   bench/relay/fleet.sh [RESULTS_DIR]      (default build/bench-results/relay-fleet)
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
new_results_folder relay-fleet "${1:-}"
new_run_folder relay-fleet
runs=${BENCH_RUNS:-5}
seconds=${BENCH_WRK_SECONDS:-5}
connections=${BENCH_CONNECTIONS:-64}

ulimit -n 65536 2>/dev/null || ulimit -n "$(ulimit -Hn)"

# prepare NAME PORT: 1,000 links made through PORT for the redirects.
prepare() {
  python3 "$here/make_links.py" "$2" 1000 "$run/$1.codes"
  echo "$2" >"$run/$1.port"
}

# measure NAME ROUND: new links, then redirects of the 1,000 codes after
# one warm-up second over them (a relay caches what it served or minted,
# and new links minted since may have pushed them out).
measure() {
  local name=$1 r=$2 port
  port=$(cat "$run/$name.port")
  BENCH_RUN_ID="$name-r$r" wrk_line "fleet setup $name round $r kind create" new_links.lua "$port" "$connections"
  BENCH_CODES=$run/$name.codes wrk -t4 -c"$connections" -d1s -s "$here/redirects.lua" "http://127.0.0.1:$port/" >/dev/null
  BENCH_CODES=$run/$name.codes wrk_line "fleet setup $name round $r kind redirect" redirects.lua "$port" \
    "$connections"
}

say "building the relay and the bare insert loop, Release"
bench_relay bare_insert_loop
bare=$build/bench/relay/bare_insert_loop

say "a private PostgreSQL cluster"
start_postgres "$run/pg" -c max_connections=200

{
  echo "cpu: $(cpu_name)"
  echo "system: $(system_name)"
  echo "postgresql: $("$pg_bin/postgres" --version | awk '{print $3}'), nginx: $(nginx -v 2>&1 | cut -d/ -f2)"
  echo "relay: $(relay_commit)"
  echo "date: $(utc_now), rounds $runs, $seconds s a wrk run, $connections connections"
  echo "load average at the start: $(load_now)"
} | tee "$results/machine.txt"

say "every setup started: relays, nginx in front of them, 1,000 links each"
# The relays as the README runs them behind nginx.
for count in 1 2 4; do
  start_relays "pg$count" "$count" "$(create_database "$run/pg" "links_$count")" --trusted-proxy 127.0.0.1
  prepare "pg$count" "$(start_balancer "pg$count")"
done
start_relays sqlite 1 "$run/links.db" --sync full --trusted-proxy 127.0.0.1
prepare sqlite "$(start_balancer sqlite)"
fixed_port=$(free_port)
sed -e "s|@RUN_DIR@|$run|g" -e "s|@PORT@|$fixed_port|g" -e "s|nginx.pid|fixed-nginx.pid|" \
  "$here/nginx.conf.in" >"$run/fixed-nginx.conf"
start_nginx "$run/fixed-nginx.conf" "$run/fixed-nginx.pid"
prepare fixed "$fixed_port"
# The same site in front of those fixed answers: what nginx's proxying
# alone leaves of them, the most any backend behind it could reach.
echo "$fixed_port" >"$run/proxied.ports"
prepare proxied "$(start_balancer proxied)"

say "wrk through nginx at $connections connections, $runs rounds, the setups in turn in each"
# All setups stay up and take turns round after round, so that what else
# the machine does meanwhile falls on all of them alike.
for r in $(seq "$runs"); do
  for name in pg1 pg2 pg4 sqlite fixed proxied; do measure "$name" "$r"; done
  bare_line "fleet setup bare round $r kind create" "$bare" "$connections"
done | tee "$results/fleet.txt"

say "summary"
python3 "$here/summarise_fleet.py" "$results/fleet.txt" | tee "$results/fleet.md"
