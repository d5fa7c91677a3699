#!/usr/bin/env bash
# A relay over a primary PostgreSQL and its streaming standby (pg_basebackup
# -R into a second private cluster, both on free ports of 127.0.0.1, fsync
# on), named in one multi-host URI: new links per second with the standby
# synchronous (synchronous_commit = on) and then asynchronous, in one run,
# with their ratio; then the primary stopped under posts, the standby
# promoted a second later, and the time from the stop to the first post
# answered with a link.
# Usage: bench/relay/standby.sh [BUILD_DIR]
#   BENCH_WRK_SECONDS  length of one wrk run (5)
#   BENCH_CONNECTIONS  wrk connections (32)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/release}
seconds=${BENCH_WRK_SECONDS:-5}
connections=${BENCH_CONNECTIONS:-32}

# shellcheck source=common.sh
. "$here/common.sh"
BENCH_JOBS=${BENCH_JOBS:-4} release_tree "$build" tessaro-relay
relay=$build/relay/tessaro-relay

run=$(mktemp -d)
chmod 755 "$run"
cleanup() {
  stop_pid_files "$run"/*.pid
  stop_postgres "$run/standby"
  stop_postgres "$run/primary"
  rm -rf "$run"
}
trap cleanup EXIT

query() { as_server "$pg_bin/psql" -h "$run/primary" -p "$primary_port" -U postgres -At -c "$1" postgres; }

start_postgres "$run/primary"
primary_port=$pg_port
primary_uri=$(create_database "$run/primary" links)
mkdir -p "$run/standby"
[ "$(id -u)" -ne 0 ] || chown postgres: "$run/standby"
as_server "$pg_bin/pg_basebackup" -h 127.0.0.1 -p "$primary_port" -U postgres -D "$run/standby/data" -R -X stream -c fast
standby_port=$(free_port)
as_server "$pg_bin/pg_ctl" -D "$run/standby/data" -l "$run/standby/server.log" -w \
  -o "-p $standby_port -k $run/standby -c listen_addresses=127.0.0.1" start >/dev/null

# standby_state WANTED: waits up to 20 s for pg_stat_replication to say WANTED.
standby_state() {
  for _ in $(seq 400); do
    [ "$(query "SELECT sync_state FROM pg_stat_replication WHERE state = 'streaming'")" = "$1" ] && return 0
    sleep 0.05
  done
  echo "bench: the standby is not $1" >&2
  return 1
}
synchronous() {
  query "ALTER SYSTEM SET synchronous_standby_names = '$1'" >/dev/null
  query "SELECT pg_reload_conf()" >/dev/null
  standby_state "$2"
}

uri="postgresql://postgres@127.0.0.1:$primary_port,127.0.0.1:$standby_port/links?target_session_attrs=read-write"
port=$(start_relay standby-relay "$relay" --db "$uri" --public-base http://s.example/)
echo "PostgreSQL $("$pg_bin/postgres" --version | awk '{print $3}'), wrk ${seconds}s, $connections connections"

# Alternating runs, so that a shared machine's load falls on both alike.
rps() { sed -n 's/.* rps \([0-9.]*\) .*/\1/p' <<<"$1"; }
sync_total=0
async_total=0
for round in 1 2 3; do
  synchronous '*' sync
  line=$(BENCH_RUN_ID="sync-$round-$RANDOM" wrk_line "round $round new links, synchronous standby" new_links.lua "$port" "$connections")
  echo "$line"
  sync_total=$(python3 -c "print($sync_total + $(rps "$line"))")
  synchronous '' async
  line=$(BENCH_RUN_ID="async-$round-$RANDOM" wrk_line "round $round new links, asynchronous standby" new_links.lua "$port" "$connections")
  echo "$line"
  async_total=$(python3 -c "print($async_total + $(rps "$line"))")
done
python3 -c 'import sys; print("synchronous / asynchronous new links per second, 3 rounds: %.0f / %.0f = %.2f" % (float(sys.argv[1]) / 3, float(sys.argv[2]) / 3, float(sys.argv[1]) / float(sys.argv[2])))' \
  "$sync_total" "$async_total"

python3 "$here/failover_gap.py" "$port" "$pg_bin/pg_ctl" "$run/primary/data" "$run/standby/data"
