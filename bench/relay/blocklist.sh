#!/usr/bin/env bash
# What a blocklist of a million hosts costs the relay, on loopback; not
# part of the test command. Builds the relay Release, writes a list of
# BENCH_HOSTS hosts (half plain names, half hosts-format lines, as public
# phishing lists come), and measures:
#   - the list's load as the relay reads it, a lookup, and the answer to a
#     redirect of a cached link in-process without and with the list
#     (blocklist_bench, three runs), and the relay's start-up with the
#     list against without;
#   - redirects of 1,000 cached links with wrk (2 threads, 64 connections), the same
#     binary without and with the list (both on BENCH_IO_THREADS I/O
#     threads), BENCH_RUNS rounds, each measuring both, in turn first; the
#     figures are the medians of each and the median of the rounds' ratios,
#     which a busy machine disturbs least.
#   bench/relay/blocklist.sh [RESULTS_DIR]   (default build/bench-results/blocklist)
# Settings: BENCH_HOSTS (1000000), BENCH_RUNS (21), BENCH_WRK_SECONDS (3),
# BENCH_IO_THREADS (1), BENCH_JOBS (build jobs, 4). One I/O thread and
# many short rounds: the relay is what limits the rate, and the median of
# the rounds' ratios stands against the other work of a shared machine.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=common.sh
. "$here/common.sh"
new_results_folder blocklist "${1:-}"
new_run_folder blocklist-bench
hosts=${BENCH_HOSTS:-1000000}
runs=${BENCH_RUNS:-21}
seconds=${BENCH_WRK_SECONDS:-3}
io_threads=${BENCH_IO_THREADS:-1}
jobs=${BENCH_JOBS:-4}

say "building the relay and blocklist_bench, Release"
build=$root/build/release
BENCH_JOBS=$jobs release_tree "$build" tessaro-relay blocklist_bench
relay=$build/relay/tessaro-relay

say "a list of $hosts hosts"
python3 - "$hosts" "$run/list.txt" <<'PY'
import random, sys
count, path = int(sys.argv[1]), sys.argv[2]
random.seed(19)
letters = "abcdefghijklmnopqrstuvwxyz0123456789"
with open(path, "w") as out:
    out.write("# phishing hosts, one a line and in hosts format\n")
    for n in range(count):
        name = "".join(random.choice(letters) for _ in range(random.randint(6, 14)))
        host = "%s-%d.%s" % (name, n, random.choice(["com", "net", "cn", "top", "xyz", "info"]))
        if n % 3 == 0:
            host = "login." + host
        out.write(("0.0.0.0 %s\n" if n % 2 else "%s\n") % host)
PY
echo "$(wc -l <"$run/list.txt") lines, $(du -h "$run/list.txt" | cut -f1)"

{
  echo "cpu: $(cpu_name)"
  echo "relay: $(relay_commit), date: $(utc_now)"
  echo "hosts: $hosts, rounds $runs, $seconds s a wrk run at 64 connections"
} | tee "$results/machine.txt"

say "loading the list"
for round in 1 2 3; do "$build/bench/relay/blocklist_bench" "$run/list.txt"; done | tee "$results/load.txt"

# start_ms NAME [OPTIONS...]: milliseconds from the start of the relay to
# its listening line.
start_ms() {
  local name=$1
  shift
  local before after
  before=$(date +%s%N)
  start_relay "$name" "$relay" "$@" >"$run/$name.port"
  after=$(date +%s%N)
  echo $(((after - before) / 1000000))
}

say "the relay without and with the list"
plain_start=$(start_ms plain --sync normal --io-threads "$io_threads")
listed_start=$(start_ms listed --sync normal --io-threads "$io_threads" --blocklist "$run/list.txt")
plain=$(cat "$run/plain.port")
listed=$(cat "$run/listed.port")
[ -n "$plain" ] && [ -n "$listed" ] || { cat "$run"/*.err >&2; exit 1; }
echo "start-up to listening: without ${plain_start} ms, with the list ${listed_start} ms" | tee "$results/startup.txt"
grep blocklist "$run/listed.err" | tee -a "$results/startup.txt"
python3 "$here/make_links.py" "$plain" 1000 "$run/plain.codes"
python3 "$here/make_links.py" "$listed" 1000 "$run/listed.codes"

rps() {
  BENCH_CODES=$run/$1.codes wrk -t2 -c64 -d"${seconds}s" -s "$here/redirects.lua" "http://127.0.0.1:$2/" |
    awk '/^Requests\/sec/ {print $2}'
}
say "redirects, $runs rounds alternating"
for round in $(seq 1 "$runs"); do
  if [ $((round % 2)) -eq 1 ]; then
    without=$(rps plain "$plain")
    with=$(rps listed "$listed")
  else
    with=$(rps listed "$listed")
    without=$(rps plain "$plain")
  fi
  echo "round $round without $without with $with"
done | tee "$results/redirects.txt"

python3 - "$results/redirects.txt" <<'PY' | tee "$results/summary.txt"
import statistics, sys
without, with_list = [], []
for line in open(sys.argv[1]):
    words = line.split()
    without.append(float(words[3]))
    with_list.append(float(words[5]))
a, b = statistics.median(without), statistics.median(with_list)
ratio = statistics.median(w / o for o, w in zip(without, with_list))
print("redirects/s, median: without %.0f, with the list %.0f; median ratio of the rounds %.3f" % (a, b, ratio))
PY
