#!/usr/bin/env bash
# tessaro-relay export and import of COUNT links (default 1,000,000): into
# a new database file and out of it, then into a private PostgreSQL
# cluster started here on a free port of 127.0.0.1 (removed afterwards)
# and out of it; prints the seconds and links per second of each run.
# Usage: bench/relay/archive.sh [BUILD_DIR] [COUNT]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/release}
count=${2:-1000000}

# shellcheck source=common.sh
. "$here/common.sh"
BENCH_JOBS=${BENCH_JOBS:-4} release_tree "$build" tessaro-relay
relay=$build/relay/tessaro-relay

work=$(mktemp -d)
chmod 755 "$work"
cleanup() {
  stop_postgres "$work/pg"
  rm -rf "$work"
}
trap cleanup EXIT

python3 "$here/make_archive.py" "$count" > "$work/links.jsonl"
echo "$count links, $(du -m "$work/links.jsonl" | cut -f1) MB of lines"

# One timed run: NAME, then the command; its standard input and output as
# given around the call, the figures on the script's own standard output.
exec 3>&1
timed() {
  local name=$1
  shift
  local start end
  start=$(date +%s.%N)
  "$@"
  end=$(date +%s.%N)
  python3 -c "import sys; s=float(sys.argv[2])-float(sys.argv[1]); print('%-34s %7.2f s %9.0f links/s' % (sys.argv[3], s, int(sys.argv[4])/s))" \
    "$start" "$end" "$name" "$count" >&3
}

timed "import into a new file" "$relay" import --db "$work/links.db" < "$work/links.jsonl" 2>"$work/import-file.log"
timed "export from the file" "$relay" export --db "$work/links.db" > "$work/from-file.jsonl" 2>"$work/export-file.log"
differs() { echo "$1"; cat "$work"/*.log; diff "$work/links.jsonl" "$2" | head -4; exit 1; }
cmp -s "$work/links.jsonl" "$work/from-file.jsonl" || differs "the file's export differs from its input" "$work/from-file.jsonl"

# The server's defaults but for where it listens: fsync stays on.
start_postgres "$work/pg"
uri=$(create_database "$work/pg" links)

timed "import into PostgreSQL $("$pg_bin/postgres" --version | awk '{print $3}')" \
  "$relay" import --db "$uri" < "$work/from-file.jsonl" 2>"$work/import-pg.log"
timed "export from PostgreSQL" "$relay" export --db "$uri" > "$work/from-pg.jsonl" 2>"$work/export-pg.log"
cmp -s "$work/links.jsonl" "$work/from-pg.jsonl" || differs "PostgreSQL's export differs from its input" "$work/from-pg.jsonl"
echo "both exports equal the input, byte for byte"
