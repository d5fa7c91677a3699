#!/usr/bin/env bash
# The link stores' own throughput (relay_store_bench) on a database file
# and on a private PostgreSQL cluster started here on a free port of
# 127.0.0.1 and removed afterwards; bounded in time (SECONDS per run, 12 runs
# per engine). Usage: bench/relay/run_store_bench.sh [BUILD_DIR] [SECONDS]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/relay-bench}
seconds=${2:-3}

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DTESSARO_BENCH=ON >/dev/null
fi
cmake --build "$build" --target relay_store_bench -j >/dev/null
bench=$build/bench/relay/relay_store_bench

work=$(mktemp -d)
chmod 755 "$work"
as_server() { if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }
bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
cleanup() {
  as_server "$bin/pg_ctl" -D "$work/pg/data" -m immediate -w stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

echo "== one database file (--sync full)"
"$bench" "$work/links.db" "$seconds"

mkdir "$work/pg"
[ "$(id -u)" -ne 0 ] || chown postgres: "$work/pg"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
as_server "$bin/initdb" -D "$work/pg/data" -U postgres -A trust -E UTF8 --locale=C >/dev/null
# The server's defaults but for where it listens: fsync stays on, so that a
# commit costs what it costs in service.
as_server "$bin/pg_ctl" -D "$work/pg/data" -l "$work/pg/server.log" -w \
  -o "-p $port -k $work/pg -c listen_addresses=127.0.0.1" start >/dev/null
as_server "$bin/createdb" -h "$work/pg" -p "$port" -U postgres links

echo "== PostgreSQL $("$bin/postgres" --version | awk '{print $3}') on 127.0.0.1, 8 connections"
"$bench" "postgresql://postgres@127.0.0.1:$port/links" "$seconds"
