#!/usr/bin/env bash
# The admin overview's time on a database of COUNT links (default
# 1,000,000), on a file and on a private PostgreSQL cluster started here
# on a free port of 127.0.0.1 (removed afterwards). The links are
# imported (admin_links.py: a busy day of RECENT links, default 100,000,
# in the last 24 hours, the rest over the year before), a relay serves
# them with its admin listener on, and admin_overview.py times the page:
# the first load, the background count of the top hosts and creators, and
# LOADS loads after it (default 50).
# Usage: bench/relay/admin_overview.sh [BUILD_DIR] [COUNT] [RECENT] [LOADS]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=common.sh
. "$here/common.sh"
new_run_folder admin-overview
build=${1:-$root/build/release}
count=${2:-1000000}
recent=${3:-100000}
loads=${4:-50}
password="bench admin password"

BENCH_JOBS=${BENCH_JOBS:-4} release_tree "$build" tessaro-relay
relay=$build/relay/tessaro-relay

echo "cpu: $(cpu_name)," \
  "load $(load_now), relay $(relay_commit)"
# The relay's days are China Standard Time's, as its default --time-zone.
today=$(TZ=Asia/Shanghai date +%Y-%m-%d)
python3 "$here/admin_links.py" "$count" "$recent" "$today" >"$run/links.jsonl"
printf '%s\n%s\n' "$password" "$password" | "$relay" admin-password >"$run/admin.hash"
chmod 600 "$run/admin.hash"

# overview NAME DB: imports the links into DB, serves them, times the page.
overview() {
  local name=$1 db=$2 start port admin_port
  start=$(date +%s.%N)
  "$relay" import --db "$db" <"$run/links.jsonl" 2>"$run/$name-import.log"
  echo "$name: imported $count links in $(python3 -c "import sys; print('%.1f' % (float(sys.argv[2]) - float(sys.argv[1])))" "$start" "$(date +%s.%N)") s"
  admin_port=$(free_port)
  port=$(start_relay "$name" "$relay" --db "$db" --admin-listen "127.0.0.1:$admin_port" \
    --admin-password-file "$run/admin.hash")
  [ -n "$port" ] || exit 1
  python3 "$here/admin_overview.py" "$admin_port" "$password" "$loads" "$name"
  stop_pid_files "$run/$name.pid"
}

overview sqlite "$run/links.db"
start_postgres "$run/pg"
overview postgres "$(create_database "$run/pg" links)"
