#!/usr/bin/env bash
# Runs every benchmark of Tessaro and prints its figures; not part of the
# test command. Installs what it needs (scripts/setup.sh bench), builds its own
# trees (build/bench-native, build/bench-windows), starts nginx as the
# stand-in relay on loopback, and leaves the raw figures in
# build/bench-results and the summary and the plot in bench/results.
#   scripts/bench.sh
# Settings, from the environment:
#   BENCH_RUNS      rounds of each end-to-end and relay measurement (3)
#   BENCH_SIZES     batch sizes of the end-to-end rounds ("1000 10000")
#   BENCH_APPENDS   appends of each append-probe variant (2000)
#   BENCH_GROWTH    appends of the run that shows the cost against the
#                   content (10000)
#   BENCH_BIG       addresses in the big paste, ten lines each (10000)
#   BENCH_WRK_SECONDS  length of one wrk run (5)
#   BENCH_RELAY_PORT   the loopback port of the stand-in relay that tessaro.exe
#                      is built to post to (18790)
set -euo pipefail
. "$(dirname "$0")/usage.sh" "$@"
takes_no_arguments "$@"

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# One X server for the whole run, so the Wine prefix and its windows are shared.
if [ -z "${DISPLAY:-}" ]; then
  "$root/scripts/setup.sh" bench
  export BENCH_SETUP_DONE=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
[ -n "${BENCH_SETUP_DONE:-}" ] || "$root/scripts/setup.sh" bench

runs=${BENCH_RUNS:-3}
sizes=${BENCH_SIZES:-"1000 10000"}
appends=${BENCH_APPENDS:-2000}
growth=${BENCH_GROWTH:-10000}
big=${BENCH_BIG:-10000}
wrk_seconds=${BENCH_WRK_SECONDS:-5}
relay_port=${BENCH_RELAY_PORT:-18790}
answer="http://t.cn/xxxxxxx"
# The machine is shared: at most six build jobs.
jobs=$(nproc)
jobs=$((jobs < 6 ? jobs : 6))

native=$root/build/bench-native
windows=$root/build/bench-windows
results=$root/build/bench-results
published=$root/bench/results
run_dir=$results/run
rm -rf "$results"
mkdir -p "$results" "$run_dir" "$published"

say() { printf '\n== %s\n' "$*"; }
winpath() { printf 'Z:%s' "${1//\//\\}"; }
wine_run() { "$root/scripts/wine-run.sh" "$@" 2> >(grep -v 'setlocale' >&2); }

if (exec 3<>"/dev/tcp/127.0.0.1/$relay_port") 2>/dev/null; then
  echo "bench: port $relay_port on 127.0.0.1 is taken; set BENCH_RELAY_PORT" >&2
  exit 1
fi

say "building (native and Windows bench trees)"
cmake -S "$root" -B "$native" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DTESSARO_BENCH=ON >/dev/null
cmake --build "$native" -j"$jobs" >/dev/null
cmake -S "$root" -B "$windows" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DBUILD_TESTING=OFF -DTESSARO_BENCH=ON -DTESSARO_RELAY_HOST="127.0.0.1:$relay_port" >/dev/null
cmake --build "$windows" -j"$jobs" >/dev/null
native_bin=$native/bench/program
bench_bin=$windows/bench/windows

say "machine"
{
  echo "cpu: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //') ($(nproc) threads)"
  echo "memory: $(free -g | awk '/^Mem:/ {print $2}') GB"
  echo "system: $(. /etc/os-release && echo "$PRETTY_NAME"), kernel $(uname -r)"
  echo "wine: $(wine --version), display: Xvfb 1280x1024x24"
  echo "nginx: $(nginx -v 2>&1 | cut -d/ -f2), curl: $(curl --version | head -1 | cut -d' ' -f2), python: $(python3 --version | cut -d' ' -f2)"
  echo "date: $(date -u '+%Y-%m-%d %H:%M UTC'), commit: $(git rev-parse --short HEAD)"
} | tee "$results/machine.txt"

say "stand-in relay: nginx on 127.0.0.1:$relay_port"
sed -e "s|@RUN_DIR@|$run_dir|g" -e "s|@RELAY_PORT@|$relay_port|g" bench/program/nginx.conf.in >"$run_dir/nginx.conf"
nginx -c "$run_dir/nginx.conf" -p "$run_dir"
cleanup() {
  [ -f "$run_dir/nginx.pid" ] && kill "$(cat "$run_dir/nginx.pid")" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 200); do [ -s "$run_dir/nginx.pid" ] && break; sleep 0.05; done
[ -s "$run_dir/nginx.pid" ] || { echo "bench: nginx did not start" >&2; exit 1; }
access_log=$run_dir/relay-access.log

# One batch of tessaro.exe through the driver, with nginx's log of its posts:
#   measure_batch TAG PASTE_FILE ADDRESSES
# leaves TAG-tessaro.txt (the driver's figures), TAG-ping.txt (the WM_NULL
# round trips), TAG-access.log and TAG-lines.txt (the per-line figures) and
# TAG-plot.txt (the plot's data). WINEPREFIX, when set, picks the prefix.
measure_batch() {
  local tag=$1 paste=$2 count=$3 clicked
  : >"$access_log"
  wine_run "$bench_bin/batch_driver.exe" "$(winpath "$paste")" "$count" "$answer" "$(winpath "$tag-ping.txt")" \
    >"$tag-tessaro.txt" || echo "bench: $(basename "$tag"): wrong output" >&2
  cp "$access_log" "$tag-access.log"
  clicked=$(sed -n 's/.*clicked_unix_ms \([0-9.]*\).*/\1/p' "$tag-tessaro.txt")
  python3 bench/program/analyse_batch.py "$tag-access.log" "$clicked" "$tag-plot.txt" >"$tag-lines.txt"
}

say "inputs"
for n in $sizes; do
  python3 bench/program/make_addresses.py "$n" "$results/paste-$n.txt"
  "$native_bin/encode_bodies" "$results/paste-$n.txt" "$results/bodies-$n.txt"
done
python3 bench/program/make_addresses.py "$big" "$results/paste-big.txt" --blank-every 10

say "pure core (Google Benchmark, native)"
"$native_bin/core_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_format=json --benchmark_out="$results/core.json" --benchmark_out_format=json >/dev/null
python3 - "$results/core.json" <<'PY' | tee "$results/core.txt"
import json, sys
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("aggregate_name") == "median":
        print("core %s MB_per_s %.1f" % (b["run_name"], b["bytes_per_second"] / 1e6))
PY

say "encoding a line under Wine (the program's SplitLines and UrlEncode)"
last=$(echo "$sizes" | awk '{print $NF}')
wine_run "$bench_bin/encode_probe.exe" "$(winpath "$results/paste-$last.txt")" | tee "$results/encode.txt"

say "append to the output box: probe of the same layout, $appends appends per variant"
# name, then the probe's options. "as-the-program" appends as AppendText
# does, holding the scroll bar (--track); the others take the plain
# insertion, without it, and change one thing each. The worker variants time
# what the batch worker waits for: the sent append, with 2 ms between
# appends for the network, during which the GUI thread paints what the
# append invalidated.
variants=(
  "as-the-program:--track"
  "plain-insertion:"
  "no-vscroll:--no-vscroll"
  "hidden:--hidden"
  "redraw-off:--redraw-off"
  "worker-waits:--worker --gap-ms 2 --track"
  "worker-waits-plain:--worker --gap-ms 2"
)
for variant in "${variants[@]}"; do
  printf 'variant %s ' "${variant%%:*}"
  wine_run "$bench_bin/append_probe_v6.exe" --count "$appends" --limit ${variant#*:} | sed -n 1p
done | tee "$results/append.txt"
say "append cost against the content: $growth appends as the program makes them"
wine_run "$bench_bin/append_probe_v6.exe" --count "$growth" --limit --track | tee "$results/append-growth.txt"
if command -v perf >/dev/null; then
  say "where Wine spends an append: perf on 600 appends"
  perf record -q -F 2000 -g -o "$results/append.perf" -- \
    "$root/scripts/wine-run.sh" "$bench_bin/append_probe_v6.exe" --count 600 --limit --track >/dev/null 2>&1 || true
  perf report -i "$results/append.perf" --no-children --sort dso --stdio -g none 2>/dev/null |
    grep -E '^ +[0-9.]+%' | head -6 | sed 's/^ */dso /' | tee "$results/append-profile.txt"
fi

say "batches end to end: tessaro.exe, the bare WinINet loop, curl and urllib, $runs rounds"
for n in $sizes; do
  for r in $(seq 1 "$runs"); do
    tag=$results/e2e-$n-r$r
    wine_run "$bench_bin/wininet_post_loop.exe" 127.0.0.1 "$relay_port" "$(winpath "$results/bodies-$n.txt")" \
      "$(winpath "$tag-bare-times.txt")" >"$tag-bare.txt"
    python3 bench/program/peer_posts.py "127.0.0.1:$relay_port" "$results/bodies-$n.txt" "$run_dir" >"$tag-peers.txt"
    measure_batch "$tag" "$results/paste-$n.txt" "$n"
    echo "n=$n round $r: $(cat "$tag-bare.txt")"
    sed "s/^/n=$n round $r: /" "$tag-peers.txt" "$tag-tessaro.txt" "$tag-lines.txt"
  done
done

say "big input: a paste of $((big * 10)) lines holding $big addresses"
measure_batch "$results/big" "$results/paste-big.txt" "$big"
cat "$results/big-tessaro.txt" "$results/big-lines.txt"

say "the same batches in a Wine prefix without its default theme (one round each)"
# A copy of the bench tree's prefix with the theme switched off, as winecfg's
# "(No Theme)" does: what the program's time per line would be where Wine
# draws classic scroll bars.
unthemed_prefix=$windows/wineprefix-unthemed
if [ ! -d "$unthemed_prefix" ]; then
  cp -a "$windows/wineprefix" "$unthemed_prefix"
  WINEPREFIX=$unthemed_prefix wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\ThemeManager' \
    /v ThemeActive /d 0 /f >/dev/null 2>&1
  WINEPREFIX=$unthemed_prefix wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\ThemeManager' \
    /v DllName /d '' /f >/dev/null 2>&1
  WINEPREFIX=$unthemed_prefix wineserver -w
fi
for n in $sizes; do
  tag=$results/unthemed-$n
  WINEPREFIX=$unthemed_prefix measure_batch "$tag" "$results/paste-$n.txt" "$n"
  WINEPREFIX=$unthemed_prefix wine_run "$bench_bin/wininet_post_loop.exe" 127.0.0.1 "$relay_port" \
    "$(winpath "$results/bodies-$n.txt")" >"$tag-bare.txt"
  sed "s/^/n=$n unthemed: /" "$tag-tessaro.txt" "$tag-lines.txt" "$tag-bare.txt"
done

say "relay server: wrk beside nginx and the bare insert loop, slow crowds, memory"
BENCH_RUNS=$runs BENCH_WRK_SECONDS=$wrk_seconds bench/relay/run.sh "$results/relay"
cp "$results/relay/summary.md" "$published/relay.md"
cp "$results/relay/machine.txt" "$published/relay-machine.txt"

say "relay server: one, two and four relays over PostgreSQL through nginx"
BENCH_RUNS=$runs BENCH_WRK_SECONDS=$wrk_seconds bench/relay/fleet.sh "$results/relay-fleet"
cp "$results/relay-fleet/fleet.md" "$published/relay-fleet.md"

say "relay server: redirects with and without visit counting, a batch against single posts"
BENCH_RUNS=$runs BENCH_WRK_SECONDS=$wrk_seconds bench/relay/visits.sh "$results/relay-visits"
cp "$results/relay-visits/visits.md" "$published/relay-visits.md"

say "relay server: local links and redirects while an upstream stalls"
DURATION=${wrk_seconds}s bench/relay/stalled_upstream.sh "$native" | tee "$published/relay-stalled.txt"

say "relay stores without HTTP: a file and PostgreSQL"
bench/relay/run_store_bench.sh "$native" | tee "$published/relay-stores.txt"

say "relay: export and import of 1,000,000 links, a file and PostgreSQL"
bench/relay/archive.sh "$native" | tee "$published/relay-archive.txt"

say "relay: a host blocklist of 1,000,000 hosts: its load, and redirects with and without it"
bench/relay/blocklist.sh "$results/relay-blocklist"
cp "$results/relay-blocklist/summary.txt" "$published/relay-blocklist.txt"

say "relay: redirects of links that end against plain ones"
BENCH_RUNS=$runs BENCH_WRK_SECONDS=$wrk_seconds bench/relay/ends.sh "$results/relay-ends"
cp "$results/relay-ends/ends.txt" "$published/relay-ends.txt"

say "relay: every speed target side by side (new links, threads, redirects, PostgreSQL against pgbench)"
BENCH_RUNS=$runs BENCH_WRK_SECONDS=$wrk_seconds bench/relay/targets.sh "$results/relay-targets"
cp "$results/relay-targets/targets.md" "$published/relay-targets.md"

say "relay: named lines against plain ones, and a batch's page and CSV"
bench/relay/names.sh "$results/relay-names" | tee "$published/relay-names.txt"

say "relay: new links with and without the DNS blocklist and creator marks"
BENCH_RUNS=$runs BENCH_WRK_SECONDS=$wrk_seconds bench/relay/moderation.sh "$results/relay-moderation" \
  | tee "$published/relay-moderation.txt"

say "relay: QR codes beside redirects"
BENCH_WRK_SECONDS=$wrk_seconds bench/relay/qr_codes.sh "$results/relay-qr-codes" | tee "$published/relay-qr-codes.txt"

say "relay: the memory of many open reports"
bench/relay/reports_memory.sh "$results/relay-reports-memory" | tee "$published/relay-reports-memory.txt"

say "relay: a synchronous standby, reads from it, and a promotion"
BENCH_WRK_SECONDS=$wrk_seconds bench/relay/standby.sh | tee "$published/relay-standby.txt"

say "relay: the admin overview on 1,000,000 links"
bench/relay/admin_overview.sh | tee "$published/relay-admin-overview.txt"

say "relay: what counting a visit costs a redirect (Google Benchmark)"
"$native/bench/relay/visit_counter_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
  | tee "$published/relay-visit-counter.txt"

say "summary"
python3 bench/program/summarise.py "$results" | tee "$published/summary.txt"
cp "$results/machine.txt" "$published/machine.txt"
gnuplot -e "tessaro='$results/e2e-$last-r1-plot.txt'; unthemed='$results/unthemed-$last-plot.txt'; \
bare='$results/e2e-$last-r1-bare-times.txt'; out='$published/per_line.png'" bench/program/per_line.gp
echo "plot: $published/per_line.png"
