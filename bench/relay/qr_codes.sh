#!/usr/bin/env bash
# What QR codes cost the relay beside redirects, on loopback; not part of
# the test command. Builds the relay Release, mints BENCH_LINKS links, and
# measures with wrk (2 threads, BENCH_CONNECTIONS connections, BENCH_RUNS
# runs of BENCH_WRK_SECONDS each, the median kept) answers a second and the
# relay's CPU time (user and system, from /proc) per answer for:
#   - redirects of the known codes (in the relay's cache);
#   - the QR codes of the same codes (drawn once, then kept);
#   - QR codes of made-up codes, each a search of the database;
#   - the same from a client past its rate (--rate-limit 5, loopback
#     limited too): each a 429 without a search.
#   bench/relay/qr_codes.sh [RESULTS_DIR]   (default build/bench-results/qr_codes)
# Settings: BENCH_LINKS (1000), BENCH_CONNECTIONS (32), BENCH_RUNS (3),
# BENCH_WRK_SECONDS (5), BENCH_JOBS (build jobs, 4).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=common.sh
. "$here/common.sh"
new_results_folder qr_codes "${1:-}"
new_run_folder qr-bench
links=${BENCH_LINKS:-1000}
connections=${BENCH_CONNECTIONS:-32}
runs=${BENCH_RUNS:-3}
seconds=${BENCH_WRK_SECONDS:-5}
jobs=${BENCH_JOBS:-4}

say "building the relay, Release"
build=$root/build/release
BENCH_JOBS=$jobs release_tree "$build" tessaro-relay
relay=$build/relay/tessaro-relay

{
  echo "cpu: $(cpu_name)"
  echo "relay: $(relay_commit), date: $(utc_now)"
  echo "links: $links, $connections connections, $runs runs of $seconds s, the median"
} | tee "$results/machine.txt"

open=$(start_relay open "$relay" --sync normal)
limited=$(start_relay limited "$relay" --sync normal --limit-loopback yes --rate-limit 5 --rate-burst 5)
python3 "$here/make_links.py" "$open" "$links" "$run/known.codes"
python3 -c "import sys; [print('MadeUp%d' % n) for n in range(int(sys.argv[1]))]" "$links" >"$run/madeup.codes"

# cpu_ticks PID: user and system time of the process so far, in clock ticks.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
ticks_per_second=$(getconf CLK_TCK)

# measure NAME PORT PID CODES SUFFIX: one line "NAME answers/s cpu_us errors".
measure() {
  local name=$1 port=$2 pid=$3 codes=$4 suffix=$5
  for _ in $(seq 1 "$runs"); do
    local before after output
    before=$(cpu_ticks "$pid")
    output=$(BENCH_CODES=$codes BENCH_SUFFIX=$suffix wrk -t2 -c"$connections" -d"${seconds}s" \
      -s "$here/redirects.lua" "http://127.0.0.1:$port/")
    after=$(cpu_ticks "$pid")
    echo "$output" | awk -v name="$name" -v ticks=$((after - before)) -v hz="$ticks_per_second" '
      /requests in/ {requests = $1}
      /^Requests\/sec/ {rate = $2}
      /^error answers/ {errors = $NF}
      END {printf "%s %.0f %.2f %d\n", name, rate, ticks / hz * 1e6 / requests, errors}'
  done
}

say "drawing every known code's QR code once"
BENCH_CODES=$run/known.codes BENCH_SUFFIX=.svg wrk -t1 -c1 -d1s -s "$here/redirects.lua" "http://127.0.0.1:$open/" >/dev/null

open_pid=$(cat "$run/open.pid")
limited_pid=$(cat "$run/limited.pid")
say "measuring"
{
  measure redirect "$open" "$open_pid" "$run/known.codes" ""
  measure qr_known "$open" "$open_pid" "$run/known.codes" .svg
  measure qr_madeup "$open" "$open_pid" "$run/madeup.codes" .svg
  measure qr_madeup_past_rate "$limited" "$limited_pid" "$run/madeup.codes" .svg
} | tee "$results/raw.txt"

python3 - "$results/raw.txt" <<'PY' | tee "$results/summary.txt"
import collections, statistics, sys
rows = collections.OrderedDict()
for line in open(sys.argv[1]):
    name, rate, cpu, errors = line.split()
    rows.setdefault(name, []).append((float(rate), float(cpu), int(errors)))
print("| what | answers/s | CPU µs an answer | error answers (one run) |")
print("|---|---:|---:|---:|")
for name, figures in rows.items():
    print("| %s | %.0f | %.1f | %d |" % (name, statistics.median(f[0] for f in figures),
                                        statistics.median(f[1] for f in figures), figures[-1][2]))
PY
