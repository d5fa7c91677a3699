#!/usr/bin/env bash
# The relay's benchmarks, in one run on loopback; not part of the test
# command. Builds the relay as it is here and the relay of before (the
# cpp-httplib one, from a detached worktree of BENCH_OLD_RELAY in a
# temporary folder, removed after), both Release, and measures:
#   - wrk at 1, 16, 64 and 256 connections, new links and redirects, for
#     both relays beside nginx's fixed answers (bench/relay/nginx.conf.in);
#   - the same requests at 64 connections with --latency while a helper
#     process holds BENCH_SLOW slow connections (half a request head each);
#   - the resident size of the relay with BENCH_IDLE idle kept-alive
#     connections open, per connection (VmRSS before and after).
# Raw figures go to RESULTS_DIR, the tables to RESULTS_DIR/summary.md.
#   bench/relay/run.sh [RESULTS_DIR]     (default build/bench-results/relay)
# Settings, from the environment:
#   BENCH_RUNS         rounds of the wrk table (3); each figure is the median
#   BENCH_WRK_SECONDS  length of one wrk run (5)
#   BENCH_SLOW         slow connections held for the latency runs (2000)
#   BENCH_IDLE         idle connections for the memory figure (10000)
#   BENCH_OLD_RELAY    the commit of the relay of before (513d21c)
#   BENCH_JOBS         build jobs (all cores)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
results=${1:-$root/build/bench-results/relay}
runs=${BENCH_RUNS:-3}
seconds=${BENCH_WRK_SECONDS:-5}
slow=${BENCH_SLOW:-2000}
idle=${BENCH_IDLE:-10000}
old_commit=${BENCH_OLD_RELAY:-513d21c}
jobs=${BENCH_JOBS:-$(nproc)}
connection_counts="1 16 64 256"

rm -rf "$results"
mkdir -p "$results"
run=$(mktemp -d /tmp/tessaro-relay-bench-XXXXXX)
old_tree=$run/old-source

cleanup() {
  for pid_file in "$run"/*.pid; do
    [ -f "$pid_file" ] && kill "$(cat "$pid_file")" 2>/dev/null || true
  done
  if [ -d "$old_tree" ]; then git -C "$root" worktree remove --force "$old_tree" 2>/dev/null || true; fi
  git -C "$root" worktree prune 2>/dev/null || true
  rm -rf "$run"
}
trap cleanup EXIT

# Thousands of connections on both ends; the relays and helpers inherit it.
ulimit -n 65536 2>/dev/null || ulimit -n "$(ulimit -Hn)"

# shellcheck source=relay_start.sh
. "$here/relay_start.sh"
# Deadlines of a minute, so that the held crowds stay for the whole of a
# measurement.
relay_options=(--sync full --request-timeout 60 --keep-alive-timeout 60)

# hold NAME PORT COUNT MODE: a helper holding COUNT connections until
# stop_hold NAME, or two minutes at most.
hold() {
  local name=$1 port=$2 count=$3 mode=$4
  python3 "$here/hold_connections.py" "$port" "$count" "$mode" 120 >"$run/$name.hold" 2>&1 &
  echo $! >"$run/$name-hold.pid"
  for _ in $(seq 600); do
    grep -q holding "$run/$name.hold" && return 0
    kill -0 "$(cat "$run/$name-hold.pid")" 2>/dev/null || break
    sleep 0.1
  done
  echo "bench: $name: the helper could not hold $count connections: $(cat "$run/$name.hold")" >&2
  return 1
}
stop_hold() {
  kill "$(cat "$run/$1-hold.pid")" 2>/dev/null || true
  wait "$(cat "$run/$1-hold.pid")" 2>/dev/null || true
  rm -f "$run/$1-hold.pid"
}

# wrk_line LABEL SCRIPT PORT CONNECTIONS [wrk options]: one wrk run, one
# line of figures.
wrk_line() {
  local label=$1 script=$2 port=$3 c=$4
  shift 4
  local threads=$((c < 4 ? c : 4))
  local out
  out=$(wrk -t"$threads" -c"$c" -d"${seconds}s" "$@" -s "$here/$script" "http://127.0.0.1:$port/" 2>&1)
  local answered rps bad timeouts p99
  answered=$(awk '/requests in/ {print $1}' <<<"$out")
  rps=$(awk '/^Requests\/sec/ {print $2}' <<<"$out")
  bad=$(awk '/^error answers/ {print $NF}' <<<"$out")
  timeouts=$(awk '/Socket errors/ {gsub(",", ""); print $NF}' <<<"$out")
  # "99%  1.23ms" in us, ms or s, as milliseconds.
  p99=$(awk '$1 == "99%" {v = $2; u = v; sub(/[0-9.]+/, "", u); sub(/[a-z]+$/, "", v);
        print (u == "us" ? v / 1000 : u == "s" ? v * 1000 : v)}' <<<"$out")
  [ "${answered:-0}" -gt 0 ] || p99=none
  echo "$label connections $c answered ${answered:-0} rps ${rps:-0} error_answers ${bad:-0} timeouts ${timeouts:-0} p99_ms ${p99:-none}"
}

say "building the relay here and the relay of before ($old_commit), Release"
new_build=$root/build/bench-relay
cmake -S "$root" -B "$new_build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$new_build" --target tessaro-relay -j"$jobs" >/dev/null
git -C "$root" worktree add --detach -q "$old_tree" "$old_commit"
cmake -S "$old_tree" -B "$run/old-build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$run/old-build" --target tessaro-relay -j"$jobs" >/dev/null
declare -A binary=([old]=$run/old-build/relay/tessaro-relay [new]=$new_build/relay/tessaro-relay)

{
  echo "cpu: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //') ($(nproc) threads)"
  echo "memory: $(free -g | awk '/^Mem:/ {print $2}') GB"
  echo "system: $(. /etc/os-release && echo "$PRETTY_NAME"), kernel $(uname -r)"
  echo "nginx: $(nginx -v 2>&1 | cut -d/ -f2), wrk: $(wrk --version 2>&1 | head -1 | cut -d' ' -f2)"
  echo "relay of before: $(git -C "$root" rev-parse --short "$old_commit"), relay here: $(git -C "$root" rev-parse --short HEAD)"
  echo "date: $(date -u '+%Y-%m-%d %H:%M UTC'), rounds $runs, $seconds s a wrk run"
} | tee "$results/machine.txt"

say "servers: both relays (--sync full) and nginx's fixed answers"
declare -A port
for target in old new; do
  port[$target]=$(start_relay "$target" "${binary[$target]}" "${relay_options[@]}")
  [ -n "${port[$target]}" ] || { cat "$run/$target.err" >&2; exit 1; }
  python3 "$here/make_links.py" "${port[$target]}" 1000 "$run/$target.codes"
done
port[nginx]=$(free_port)
sed -e "s|@RUN_DIR@|$run|g" -e "s|@PORT@|${port[nginx]}|g" "$here/nginx.conf.in" >"$run/nginx.conf"
nginx -c "$run/nginx.conf" -p "$run"
for _ in $(seq 50); do [ -f "$run/nginx.pid" ] && break; sleep 0.1; done
cp "$run/new.codes" "$run/nginx.codes"
echo "old relay :${port[old]}, new relay :${port[new]}, nginx :${port[nginx]}"

say "wrk: new links and redirects at $connection_counts connections, $runs rounds"
for r in $(seq 1 "$runs"); do
  for c in $connection_counts; do
    for target in old new nginx; do
      BENCH_RUN_ID="r$r-c$c" wrk_line "throughput round $r target $target kind create" new_links.lua "${port[$target]}" "$c"
      BENCH_CODES=$run/$target.codes wrk_line "throughput round $r target $target kind redirect" redirects.lua \
        "${port[$target]}" "$c"
    done
  done
done | tee "$results/throughput.txt"

say "latency at 64 connections while $slow slow connections are held"
# The relay of before last: its workers stay taken until the helper lets go.
for target in new old; do
  hold "$target-slow" "${port[$target]}" "$slow" half-head
  BENCH_RUN_ID="slow" wrk_line "slow target $target held $slow kind create" new_links.lua "${port[$target]}" 64 \
    --latency --timeout 2s
  BENCH_CODES=$run/$target.codes wrk_line "slow target $target held $slow kind redirect" redirects.lua \
    "${port[$target]}" 64 --latency --timeout 2s
  stop_hold "$target-slow"
done | tee "$results/slow.txt"

say "memory: resident size of the relay here with $idle idle connections"
memory_port=$(start_relay memory "${binary[new]}" "${relay_options[@]}")
python3 "$here/make_links.py" "$memory_port" 100 "$run/memory.codes"
memory_pid=$(cat "$run/memory.pid")
rss() { awk '/^VmRSS/ {print $2}' "/proc/$memory_pid/status"; }
before=$(rss)
hold memory "$memory_port" "$idle" idle
sleep 1
after=$(rss)
stop_hold memory
echo "memory target new idle $idle rss_before_kb $before rss_after_kb $after" \
  "bytes_per_connection $(((after - before) * 1024 / idle))" | tee "$results/memory.txt"

say "summary"
python3 "$here/summarise.py" "$results" | tee "$results/summary.md"
