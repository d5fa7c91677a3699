#!/usr/bin/env bash
# The link stores' own throughput (relay_store_bench) on a database file
# and on a private PostgreSQL cluster started here on a free port of
# 127.0.0.1 and removed afterwards; bounded in time (SECONDS per run, 12 runs
# per engine). Usage: bench/relay/run_store_bench.sh [BUILD_DIR] [SECONDS]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/bench-relay}
seconds=${2:-3}

# shellcheck source=common.sh
. "$here/common.sh"
release_tree "$build" relay_store_bench
bench=$build/bench/relay/relay_store_bench

run=$(mktemp -d)
chmod 755 "$run"
cleanup() {
  stop_postgres "$run/pg"
  rm -rf "$run"
}
trap cleanup EXIT

echo "== one database file (--sync full)"
"$bench" "$run/links.db" "$seconds"

# The server's defaults but for where it listens: fsync stays on, so that a
# commit costs what it costs in service.
start_postgres "$run/pg"
uri=$(create_database "$run/pg" links)

echo "== PostgreSQL $("$pg_bin/postgres" --version | awk '{print $3}') on 127.0.0.1, 8 connections"
"$bench" "$uri" "$seconds"
