#!/usr/bin/env bash
# What screening new links against DNS blocklists costs, in one run on
# loopback; not part of the test command. Builds the relay here (Release)
# and measures:
#   - redirects of 1,000 cached codes, and new links of one known host
#     (its lookup cached), with wrk at BENCH_CONNECTIONS connections,
#     against two relays alike but for --dnsbl, taking turns round after
#     round so that other load on the machine falls on both alike; the
#     resolver answers at once;
#   - one batch of 1,000 new addresses on 1,000 distinct hosts never asked
#     before, against a resolver that answers each query after 20 ms
#     (slow_dns.py, queries answered side by side): its wall time;
#   - the creator mark's bytes per link on a database file
#     (creator_mark_bytes.py).
# Raw lines go to RESULTS_DIR/moderation.txt.
#   bench/relay/moderation.sh [RESULTS_DIR]   (default build/bench-results/relay-moderation)
# Settings, from the environment:
#   BENCH_RUNS         rounds; each figure is the median (5)
#   BENCH_WRK_SECONDS  length of one wrk run (5)
#   BENCH_CONNECTIONS  wrk connections (64)
#   BENCH_MARKED_LINKS links of the mark's size figure (100000)
#   BENCH_JOBS         build jobs (all cores)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=common.sh
. "$here/common.sh"
new_results_folder relay-moderation "${1:-}"
new_run_folder relay-moderation
runs=${BENCH_RUNS:-5}
seconds=${BENCH_WRK_SECONDS:-5}
connections=${BENCH_CONNECTIONS:-64}
marked=${BENCH_MARKED_LINKS:-100000}

ulimit -n 65536 2>/dev/null || ulimit -n "$(ulimit -Hn)"

# responder NAME DELAY_MS: slow_dns.py in the background; prints its port.
responder() {
  local name=$1 delay=$2
  python3 "$here/slow_dns.py" "$delay" >"$run/$name.dns" &
  echo $! >"$run/$name-dns.pid"
  await_line "$run/$name.dns" '^[0-9]' "$!" || { echo "bench: $name responder did not start" >&2; exit 1; }
  head -1 "$run/$name.dns"
}

# wrk_line WHAT NAME PORT ROUND SCRIPT: one wrk run, one line.
wrk_line() {
  local what=$1 name=$2 port=$3 round=$4 script=$5 out
  out=$(BENCH_CODES=$run/$name.codes BENCH_RUN_ID="$name$round" wrk -t4 -c"$connections" -d"${seconds}s" \
    -s "$here/$script" "http://127.0.0.1:$port/" 2>&1)
  echo "$what round $round relay $name rps $(awk '/^Requests\/sec/ {print $2}' <<<"$out")" \
    "error_answers $(awk '/^error answers/ {print $NF}' <<<"$out")"
}

say "building the relay here, Release"
bench_relay

{
  echo "cpu: $(cpu_name)"
  echo "system: $(system_name), load $(load_now)"
  echo "wrk: $(wrk_version), relay: $(relay_commit)"
  echo "date: $(utc_now), rounds $runs, $seconds s a wrk run, $connections connections"
} | tee "$results/machine.txt"

say "redirects and new links of a known host, --dnsbl on and off, $runs rounds"
fast=$(responder fast 0)
declare -A port
port[on]=$(start_relay on "$relay" --sync normal --dnsbl dbl.test --dns-server "127.0.0.1:$fast")
port[off]=$(start_relay off "$relay" --sync normal)
for name in on off; do
  [ -n "${port[$name]}" ] || { cat "$run/$name.err" >&2; exit 1; }
  python3 "$here/make_links.py" "${port[$name]}" 1000 "$run/$name.codes"
done
for r in $(seq 1 "$runs"); do
  order="on off"
  [ $((r % 2)) -eq 0 ] && order="off on"
  for name in $order; do wrk_line redirects "$name" "${port[$name]}" "$r" redirects.lua; done
  for name in $order; do wrk_line new_links "$name" "${port[$name]}" "$r" new_links.lua; done
done | tee "$results/moderation.txt"

say "1,000 new addresses on 1,000 uncached hosts, resolver answering in 20 ms, $runs rounds"
slow=$(responder slow 20)
port[batch]=$(start_relay batch "$relay" --sync normal --dnsbl dbl.test --dns-server "127.0.0.1:$slow")
for r in $(seq 1 "$runs"); do
  python3 "$here/moderation_batch.py" "${port[batch]}" 1000 "r$r"
done | tee -a "$results/moderation.txt"
kill "$(cat "$run/slow-dns.pid")"
await_line "$run/slow.dns" '^queries' "$(cat "$run/slow-dns.pid")" || true
echo "slow resolver $(grep '^queries' "$run/slow.dns" || echo 'queries ?')" | tee -a "$results/moderation.txt"

say "the creator mark's bytes per link, $marked links"
python3 "$here/creator_mark_bytes.py" "$relay" "$run" "$marked" | tee -a "$results/moderation.txt"

say "summary"
python3 - "$results/moderation.txt" <<'PY' | tee "$results/moderation.md"
import statistics, sys
rps, batch = {}, []
for line in open(sys.argv[1]):
    w = line.split()
    if len(w) > 5 and w[1] == "round" and w[0] in ("redirects", "new_links"):
        rps.setdefault((w[0], w[4]), []).append(float(w[6]))
    elif w[:2] == ["batch", "run"]:
        batch.append(float(w[w.index("seconds") + 1]))
    elif w[:2] == ["mark", "bytes"] or w[:2] == ["slow", "resolver"]:
        print(line.strip())
# Each round's two runs follow each other, so the ratio within a round
# stands less in the way of load that comes and goes on a shared machine.
for what in ("redirects", "new_links"):
    on, off = rps[(what, "on")], rps[(what, "off")]
    paired = sorted(a / b for a, b in zip(on, off))
    print("%s: --dnsbl on %.0f/s, off %.0f/s (medians), ratio %.3f; per round %s, median %.3f" %
          (what, statistics.median(on), statistics.median(off), statistics.median(on) / statistics.median(off),
           " ".join("%.3f" % r for r in paired), statistics.median(paired)))
print("batch of 1,000 uncached hosts, 20 ms resolver: median %.3f s (%.3f to %.3f)" %
      (statistics.median(batch), min(batch), max(batch)))
PY
