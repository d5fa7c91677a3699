#!/usr/bin/env bash
# What `tessaro-relay reports` holds while it lists many reports; not part
# of the test command. Builds the relay Release, makes a database file
# with the relay's own schema, writes BENCH_REPORTS open reports of the
# longest texts a report may have (2,000 bytes of reason, 200 of contact)
# straight into it, and measures the command listing them to /dev/null:
# its time, the bytes printed and its peak resident size (the kernel's
# ru_maxrss), beside `tessaro-relay --version`'s, the binary's floor.
#   bench/relay/reports_memory.sh [RESULTS_DIR]  (default build/bench-results/reports-memory)
# Settings: BENCH_REPORTS (50000), BENCH_JOBS (build jobs, 4).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=common.sh
. "$here/common.sh"
new_results_folder reports-memory "${1:-}"
new_run_folder reports-bench
reports=${BENCH_REPORTS:-50000}
jobs=${BENCH_JOBS:-4}

say "building the relay, Release"
build=$root/build/release
BENCH_JOBS=$jobs release_tree "$build" tessaro-relay
relay=$build/relay/tessaro-relay

say "a database of $reports reports"
# The relay makes the schema and one link; the reports go in directly,
# past the limits a relay keeps to.
port=$(start_relay schema "$relay" --db "$run/links.db")
code=$(curl -s --data 'url=http://reported.example/&type=t.cn' "http://127.0.0.1:$port/url.php")
code=${code##*/}
pid=$(cat "$run/schema.pid")
stop_pid_files "$run"/*.pid
while kill -0 "$pid" 2>/dev/null; do sleep 0.05; done
python3 - "$run/links.db" "$code" "$reports" <<'PY'
import sqlite3, sys
path, code, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
db = sqlite3.connect(path)
reason, contact = "举" * 666 + "xx", "c" * 200  # 2,000 and 200 bytes
db.executemany("INSERT INTO reports (code, reason, contact) VALUES (?, ?, ?)",
               ((code, reason, contact) for _ in range(count)))
db.commit()
PY
echo "$(du -h "$run/links.db" | cut -f1) of database"

{
  echo "cpu: $(cpu_name)"
  echo "relay: $(relay_commit), date: $(utc_now)"
  echo "reports: $reports of 2,200 bytes of text each"
} | tee "$results/machine.txt"

say "listing them"
python3 - "$relay" "$run/links.db" <<'PY' | tee "$results/summary.md"
import resource, subprocess, sys, time
relay, db = sys.argv[1], sys.argv[2]

def peak(arguments):
    started = time.monotonic()
    child = subprocess.Popen(arguments, stdout=subprocess.PIPE)
    printed = 0
    while chunk := child.stdout.read(1 << 16):
        printed += len(chunk)
    child.wait()
    took = time.monotonic() - started
    return printed, took, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss

_, _, floor = peak([relay, "--version"])
printed, took, listing = peak([relay, "reports", "--db", db])
print("| what | figure |")
print("|---|---|")
print(f"| printed | {printed / 1e6:.1f} MB |")
print(f"| time | {took:.2f} s |")
print(f"| peak resident, reports | {listing / 1024:.1f} MiB |")
print(f"| peak resident, --version | {floor / 1024:.1f} MiB |")
PY
