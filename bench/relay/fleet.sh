#!/usr/bin/env bash
# Several relay processes over one PostgreSQL behind nginx, in one run on
# loopback; not part of the test command. Builds the relay here (Release),
# starts a private PostgreSQL cluster (fsync on, the server's defaults but
# room for all relays' connections) in a temporary folder, and measures
# with wrk through nginx (the shipped relay/nginx-relay.conf,
# worker_processes auto) at BENCH_CONNECTIONS connections:
#   - new links and redirects of cached codes with 1, 2 and 4 relays over
#     PostgreSQL (--trusted-proxy 127.0.0.1, as the README says to run them);
#   - the same with one relay on a database file (--sync full);
#   - nginx's fixed answers on the same machine (bench/relay/nginx.conf.in),
#     and the shipped site in front of them: the ceiling of any backend
#     behind that site.
# Everything is stopped and removed at the end. Raw lines go to
# RESULTS_DIR/fleet.txt, the table to RESULTS_DIR/fleet.md.
#   bench/relay/fleet.sh [RESULTS_DIR]      (default build/bench-results/relay-fleet)
# Settings, from the environment:
#   BENCH_RUNS         rounds; each figure is the median (5)
#   BENCH_WRK_SECONDS  length of one wrk run (5)
#   BENCH_CONNECTIONS  wrk connections (64)
#   BENCH_JOBS         build jobs (all cores)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
results=${1:-$root/build/bench-results/relay-fleet}
runs=${BENCH_RUNS:-5}
seconds=${BENCH_WRK_SECONDS:-5}
connections=${BENCH_CONNECTIONS:-64}
jobs=${BENCH_JOBS:-$(nproc)}
pg_bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)

rm -rf "$results"
mkdir -p "$results"
run=$(mktemp -d /tmp/tessaro-relay-fleet-XXXXXX)
# nginx's workers and the database server run as users of their own: they
# may pass through, not list.
chmod 711 "$run"

as_server() { if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }

stop_pids() {
  for pid_file in "$@"; do
    [ -f "$pid_file" ] || continue
    kill "$(cat "$pid_file")" 2>/dev/null || true
    rm -f "$pid_file"
  done
}
cleanup() {
  stop_pids "$run"/*.pid
  as_server "$pg_bin/pg_ctl" -D "$run/pg/data" -m immediate -w stop >/dev/null 2>&1 || true
  rm -rf "$run"
}
trap cleanup EXIT

ulimit -n 65536 2>/dev/null || ulimit -n "$(ulimit -Hn)"

# shellcheck source=relay_start.sh
. "$here/relay_start.sh"

# The line for nginx's workers when this runs as root.
worker_user() {
  [ "$(id -u)" -eq 0 ] && echo "user www-data www-data;" || true
}

# start_relays NAME COUNT DB [OPTIONS...]: COUNT relays on free ports over
# DB; their ports, one a line, into $run/NAME.ports.
start_relays() {
  local name=$1 count=$2 db=$3
  shift 3
  : >"$run/$name.ports"
  for i in $(seq "$count"); do
    "$relay" --listen 127.0.0.1:0 --db "$db" --public-base http://s.example/ "$@" \
      >"$run/$name-$i.out" 2>"$run/$name-$i.err" &
    echo $! >"$run/$name-$i.pid"
    for _ in $(seq 200); do
      grep -q listening "$run/$name-$i.out" && break
      sleep 0.05
    done
    local port
    port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\),.*/\1/p' "$run/$name-$i.out")
    [ -n "$port" ] || { echo "bench: relay $name-$i did not start: $(cat "$run/$name-$i.err")" >&2; exit 1; }
    echo "$port" >>"$run/$name.ports"
  done
}

# start_balancer NAME: nginx with the shipped site over the relays of
# NAME, on a free port it prints.
start_balancer() {
  local name=$1 port
  port=$(free_port)
  awk -v port="$port" -v relays="$(tr '\n' ' ' <"$run/$name.ports")" '
    /^[ \t]*upstream / { upstream = 1 }
    upstream && /^[ \t]*}/ { upstream = 0 }
    upstream && /^[ \t]*server 127\.0\.0\.1:/ {
      if (!servers) {
        settings = $0; sub(/^[ \t]*server [^ ;]*/, "", settings)
        n = split(relays, list, " ")
        for (i = 1; i <= n; i++) print "  server 127.0.0.1:" list[i] settings
      }
      servers = 1; next
    }
    !upstream && /^[ \t]*listen / { if (!listening) print "  listen 127.0.0.1:" port ";"; listening = 1; next }
    { print }
  ' "$root/relay/nginx-relay.conf" >"$run/$name-site.conf"
  cat >"$run/$name-nginx.conf" <<EOF
$(worker_user)
worker_processes auto;
pid $run/$name-nginx.pid;
error_log $run/$name-nginx-error.log warn;
daemon on;
events { worker_connections 4096; }
http {
  access_log off;
  keepalive_requests 1000000;
  client_body_temp_path $run/$name-client_body;
  proxy_temp_path $run/$name-proxy;
  fastcgi_temp_path $run/$name-fastcgi;
  uwsgi_temp_path $run/$name-uwsgi;
  scgi_temp_path $run/$name-scgi;
  include $run/$name-site.conf;
}
EOF
  nginx -p "$run/" -c "$run/$name-nginx.conf" -e "$run/$name-nginx-error.log"
  for _ in $(seq 100); do [ -f "$run/$name-nginx.pid" ] && break; sleep 0.05; done
  echo "$port"
}

# wrk_line LABEL SCRIPT PORT: one wrk run, one line of figures.
wrk_line() {
  local label=$1 script=$2 port=$3 out
  out=$(wrk -t4 -c"$connections" -d"${seconds}s" -s "$here/$script" "http://127.0.0.1:$port/" 2>&1)
  local rps bad
  rps=$(awk '/^Requests\/sec/ {print $2}' <<<"$out")
  bad=$(awk '/^error answers/ {print $NF}' <<<"$out")
  echo "$label rps ${rps:-0} error_answers ${bad:-0}"
}

# prepare NAME PORT: 1,000 links made through PORT for the redirects.
prepare() {
  python3 "$here/make_links.py" "$2" 1000 "$run/$1.codes"
  echo "$2" >"$run/$1.port"
}

# measure NAME ROUND: new links, then redirects of the 1,000 codes after
# one warm-up second over them (a relay caches what it served or minted,
# and new links minted since may have pushed them out).
measure() {
  local name=$1 r=$2 port
  port=$(cat "$run/$name.port")
  BENCH_RUN_ID="$name-r$r" wrk_line "fleet setup $name round $r kind create" new_links.lua "$port"
  BENCH_CODES=$run/$name.codes wrk -t4 -c"$connections" -d1s -s "$here/redirects.lua" "http://127.0.0.1:$port/" >/dev/null
  BENCH_CODES=$run/$name.codes wrk_line "fleet setup $name round $r kind redirect" redirects.lua "$port"
}

say "building the relay here, Release"
build=$root/build/bench-fleet
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target tessaro-relay -j"$jobs" >/dev/null
relay=$build/relay/tessaro-relay

say "a private PostgreSQL cluster"
mkdir "$run/pg"
[ "$(id -u)" -ne 0 ] || chown postgres: "$run/pg"
pg_port=$(free_port)
as_server "$pg_bin/initdb" -D "$run/pg/data" -U postgres -A trust -E UTF8 --locale=C >/dev/null
as_server "$pg_bin/pg_ctl" -D "$run/pg/data" -l "$run/pg/server.log" -w \
  -o "-p $pg_port -k $run/pg -c listen_addresses=127.0.0.1 -c max_connections=200" start >/dev/null

{
  echo "cpu: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //') ($(nproc) threads)"
  echo "system: $(. /etc/os-release && echo "$PRETTY_NAME"), kernel $(uname -r)"
  echo "postgresql: $("$pg_bin/postgres" --version | awk '{print $3}'), nginx: $(nginx -v 2>&1 | cut -d/ -f2)"
  echo "relay: $(git -C "$root" rev-parse --short HEAD)"
  echo "date: $(date -u '+%Y-%m-%d %H:%M UTC'), rounds $runs, $seconds s a wrk run, $connections connections"
  echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
} | tee "$results/machine.txt"

say "every setup started: relays, nginx in front of them, 1,000 links each"
# The relays as the README runs them behind nginx.
for count in 1 2 4; do
  as_server "$pg_bin/createdb" -h "$run/pg" -p "$pg_port" -U postgres "links_$count"
  start_relays "pg$count" "$count" "postgresql://postgres@127.0.0.1:$pg_port/links_$count" --trusted-proxy 127.0.0.1
  prepare "pg$count" "$(start_balancer "pg$count")"
done
start_relays sqlite 1 "$run/links.db" --sync full --trusted-proxy 127.0.0.1
prepare sqlite "$(start_balancer sqlite)"
fixed_port=$(free_port)
sed -e "s|@RUN_DIR@|$run|g" -e "s|@PORT@|$fixed_port|g" -e "s|nginx.pid|fixed-nginx.pid|" \
  "$here/nginx.conf.in" >"$run/fixed-nginx.conf"
nginx -p "$run/" -c "$run/fixed-nginx.conf" -e "$run/fixed-nginx-error.log"
for _ in $(seq 100); do [ -f "$run/fixed-nginx.pid" ] && break; sleep 0.05; done
prepare fixed "$fixed_port"
# The same site in front of those fixed answers: what nginx's proxying
# alone leaves of them, the most any backend behind it could reach.
echo "$fixed_port" >"$run/proxied.ports"
prepare proxied "$(start_balancer proxied)"

say "wrk through nginx at $connections connections, $runs rounds, the setups in turn in each"
# All setups stay up and take turns round after round, so that what else
# the machine does meanwhile falls on all of them alike.
for r in $(seq "$runs"); do
  for name in pg1 pg2 pg4 sqlite fixed proxied; do measure "$name" "$r"; done
done | tee "$results/fleet.txt"

say "summary"
python3 "$here/summarise_fleet.py" "$results/fleet.txt" | tee "$results/fleet.md"
