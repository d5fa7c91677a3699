#!/usr/bin/env bash
# A relay over a primary PostgreSQL and its streaming standby (pg_basebackup
# -R into a second private cluster, both on free ports of 127.0.0.1, fsync
# on), named in one multi-host URI: new links per second with the standby
# synchronous (synchronous_commit = on) and then asynchronous, in one run,
# with their ratio; redirects of uncached codes per second read from the
# standby (--db-read) against read from the primary, and from the standby
# with the primary stopped; then the primary stopped under posts, the standby
# promoted a second later, and the time from the stop to the first post
# answered with a link.
# Usage: bench/relay/standby.sh [BUILD_DIR]
#   BENCH_WRK_SECONDS  length of one wrk run (5)
#   BENCH_CONNECTIONS  wrk connections (32)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=common.sh
. "$here/common.sh"
new_run_folder relay-standby
build=${1:-$root/build/release}
seconds=${BENCH_WRK_SECONDS:-5}
connections=${BENCH_CONNECTIONS:-32}

BENCH_JOBS=${BENCH_JOBS:-4} release_tree "$build" tessaro-relay
relay=$build/relay/tessaro-relay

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

# Redirects that every one miss the cache (--cache-size 0), so each is a
# read of the store: from a relay reading the primary, and from one
# reading the standby first (--db-read), in alternating runs; then the
# standby's alone, with the primary stopped, and the primary started again.
python3 "$here/make_links.py" "$port" 2000 "$run/replica.codes"
for _ in $(seq 400); do
  [ "$(as_server "$pg_bin/psql" -h "$run/standby" -p "$standby_port" -U postgres -At -c \
      "SELECT count(*) >= 2000 FROM links" links)" = t ] && break
  sleep 0.05
done
from_primary=$(start_relay primary-reads "$relay" --db "$uri" --public-base http://s.example/ --cache-size 0)
from_replica=$(start_relay replica-reads "$relay" --db "$uri" --public-base http://s.example/ --cache-size 0 \
  --db-read "postgresql://postgres@127.0.0.1:$standby_port/links")
curl -s "http://127.0.0.1:$from_replica/healthz" | grep '^database:' | sed 's/^/replica relay: /'
primary_total=0
replica_total=0
for round in 1 2 3; do
  line=$(BENCH_CODES=$run/replica.codes wrk_line "round $round redirects read from the primary" redirects.lua "$from_primary" "$connections")
  echo "$line"
  primary_total=$(python3 -c "print($primary_total + $(rps "$line"))")
  line=$(BENCH_CODES=$run/replica.codes wrk_line "round $round redirects read from the replica" redirects.lua "$from_replica" "$connections")
  echo "$line"
  replica_total=$(python3 -c "print($replica_total + $(rps "$line"))")
done
python3 -c 'import sys; print("redirects per second read from the replica / from the primary, 3 rounds: %.0f / %.0f = %.2f" % (float(sys.argv[1]) / 3, float(sys.argv[2]) / 3, float(sys.argv[1]) / float(sys.argv[2])))' \
  "$replica_total" "$primary_total"
as_server "$pg_bin/pg_ctl" -D "$run/primary/data" -m immediate -w stop >/dev/null
BENCH_CODES=$run/replica.codes wrk_line "redirects read from the replica, the primary stopped" redirects.lua "$from_replica" "$connections"
as_server "$pg_bin/pg_ctl" -D "$run/primary/data" -l "$run/primary/server.log" -w \
  -o "-p $primary_port -k $run/primary -c listen_addresses=127.0.0.1" start >/dev/null
standby_state async

python3 "$here/failover_gap.py" "$port" "$pg_bin/pg_ctl" "$run/primary/data" "$run/standby/data"
