#!/usr/bin/env bash
# What a name costs a batch, and what a batch's page costs, in one run on
# loopback; not part of the test command. Builds the relay here (Release)
# and measures one POST /api/batch of 1,000 new addresses, every line plain
# against every line named (named_batch.py; each post keeps its batch), and
# the page and CSV of a batch of 1,000 links with visits on each of the
# last 30 days, imported (batch_page.py), on a database file with --sync
# full and on a private PostgreSQL cluster, each relay alone on its
# database.
# Raw lines go to RESULTS_DIR/names.txt.
#   bench/relay/names.sh [RESULTS_DIR]     (default build/bench-results/relay-names)
# Settings, from the environment:
#   BENCH_RUNS  rounds of each kind; each figure is the median (7)
#   BENCH_JOBS  build jobs (all cores)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=common.sh
. "$here/common.sh"
new_results_folder relay-names "${1:-}"
new_run_folder relay-names
runs=${BENCH_RUNS:-7}

say "building the relay here, Release"
bench_relay

echo "cpu: $(cpu_name)" |
  tee "$results/names.txt"

say "a file, --sync full"
port=$(start_relay file "$relay" --sync full --limit-loopback no)
python3 "$here/named_batch.py" "$port" "$runs" file | tee -a "$results/names.txt"

say "a batch's page, a file"
batch=$(python3 "$here/batch_page.py" archive "$run/batch.jsonl")
"$relay" import --db "$run/pages.db" <"$run/batch.jsonl" 2>>"$run/import.err"
port=$(start_relay pages "$relay" --db "$run/pages.db")
python3 "$here/batch_page.py" measure "$port" "$batch" "$runs" file | tee -a "$results/names.txt"

say "PostgreSQL"
start_postgres "$run/pg"
uri=$(create_database "$run/pg" links)
port=$(start_relay server "$relay" --db "$uri")
python3 "$here/named_batch.py" "$port" "$runs" server | tee -a "$results/names.txt"

say "a batch's page, PostgreSQL"
uri=$(create_database "$run/pg" pages)
"$relay" import --db "$uri" <"$run/batch.jsonl" 2>>"$run/import.err"
port=$(start_relay server-pages "$relay" --db "$uri")
python3 "$here/batch_page.py" measure "$port" "$batch" "$runs" server | tee -a "$results/names.txt"
