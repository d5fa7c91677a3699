# Sourced by the relay benchmarks: the lines between steps, free ports,
# the release tree, and starting relays, nginx and a private PostgreSQL
# cluster in the run's folder ($run), each waited for by what it prints or
# writes rather than by the clock; and one wrk run as one line of figures.
# Uses $here (bench/relay) and $root (the checkout).

say() { printf '\n== %s\n' "$*"; }

# What a figure was measured on, for the lines above the figures.
cpu_name() { echo "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //') ($(nproc) threads)"; }
system_name() { echo "$(. /etc/os-release && echo "$PRETTY_NAME"), kernel $(uname -r)"; }
load_now() { cut -d' ' -f1-3 /proc/loadavg; }
relay_commit() { git -C "$root" rev-parse --short HEAD; }
utc_now() { date -u '+%Y-%m-%d %H:%M UTC'; }
wrk_version() { wrk --version 2>&1 | head -1 | cut -d' ' -f2; }

# new_results_folder NAME [DIR]: $results, DIR or by default
# build/bench-results/NAME, emptied for this run.
new_results_folder() {
  results=${2:-$root/build/bench-results/$1}
  rm -rf "$results"
  mkdir -p "$results"
}

# new_run_folder NAME: $run, a fresh folder for the run's processes and
# files. At exit every process that a *.pid file in it names and every
# database cluster under it are stopped, and it is removed; a script with
# more to stop traps EXIT itself and calls close_run_folder.
new_run_folder() {
  run=$(mktemp -d "/tmp/tessaro-$1-XXXXXX")
  # nginx's workers and the database server run as users of their own:
  # they may pass through, not list.
  chmod 711 "$run"
  trap close_run_folder EXIT
}

close_run_folder() {
  stop_pid_files "$run"/*.pid
  for cluster in "$run"/*/; do stop_postgres "${cluster%/}"; done
  rm -rf "$run"
}

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# release_tree DIR TARGET...: DIR configured once as the benchmarks'
# release tree (Release, no tests, the bench programs on), then TARGETs
# built in it with BENCH_JOBS jobs (all cores).
release_tree() {
  local dir=$1
  shift
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DTESSARO_BENCH=ON >/dev/null
  fi
  cmake --build "$dir" --target "$@" -j"${BENCH_JOBS:-$(nproc)}" >/dev/null
}

# bench_relay [TARGET...]: the relay, and TARGETs, built in the benchmarks'
# release tree build/bench-relay, as $build and $relay.
bench_relay() {
  build=$root/build/bench-relay
  release_tree "$build" tessaro-relay "$@"
  relay=$build/relay/tessaro-relay
}

# await_line FILE PATTERN PID: waits up to 20 s for PATTERN in FILE while
# PID lives; fails otherwise.
await_line() {
  local file=$1 pattern=$2 pid=$3
  for _ in $(seq 400); do
    grep -q "$pattern" "$file" 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}

# start_relay NAME BINARY [OPTIONS...]: starts BINARY on a free port with
# OPTIONS (and its own database file $run/NAME.db unless OPTIONS name
# one), and prints the port once the relay says it listens.
start_relay() {
  local name=$1 binary=$2
  shift 2
  local db=(--db "$run/$name.db")
  for option in "$@"; do [ "$option" = --db ] && db=(); done
  "$binary" --listen 127.0.0.1:0 "${db[@]}" "$@" >"$run/$name.out" 2>"$run/$name.err" &
  echo $! >"$run/$name.pid"
  if ! await_line "$run/$name.out" listening "$!"; then
    echo "bench: relay $name did not start: $(cat "$run/$name.err")" >&2
    return 1
  fi
  sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\),.*/\1/p' "$run/$name.out"
}

# start_nginx CONF PID_FILE: nginx with CONF (prefix $run/), waited for
# until it has written PID_FILE.
start_nginx() {
  local conf=$1 pid_file=$2
  nginx -p "$run/" -c "$conf" -e "$run/$(basename "$conf" .conf)-error.log"
  for _ in $(seq 400); do
    [ -s "$pid_file" ] && return 0
    sleep 0.05
  done
  echo "bench: nginx ($conf) did not start" >&2
  return 1
}

# start_fixed_nginx: nginx's fixed answers (nginx.conf.in) on a free port
# it prints, its files named nginx.* in $run.
start_fixed_nginx() {
  local fixed_port
  fixed_port=$(free_port)
  sed -e "s|@RUN_DIR@|$run|g" -e "s|@PORT@|$fixed_port|g" "$here/nginx.conf.in" >"$run/nginx.conf"
  start_nginx "$run/nginx.conf" "$run/nginx.pid" >&2
  echo "$fixed_port"
}

# stop_pid_files FILE...: ends the process named in each FILE.
stop_pid_files() {
  for pid_file in "$@"; do
    [ -f "$pid_file" ] || continue
    kill "$(cat "$pid_file")" 2>/dev/null || true
    rm -f "$pid_file"
  done
}

# The database server runs as its own user when this runs as root.
as_server() { if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }

pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)

# start_postgres DIR [SERVER OPTIONS...]: a new cluster in DIR on a free
# port of 127.0.0.1 (its socket in DIR too), fsync on, the server's defaults
# but for OPTIONS; sets pg_port. Stop it with stop_postgres DIR.
start_postgres() {
  local dir=$1
  shift
  mkdir -p "$dir"
  [ "$(id -u)" -ne 0 ] || chown postgres: "$dir"
  pg_port=$(free_port)
  as_server "$pg_bin/initdb" -D "$dir/data" -U postgres -A trust -E UTF8 --locale=C >/dev/null
  as_server "$pg_bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w \
    -o "-p $pg_port -k $dir -c listen_addresses=127.0.0.1 $*" start >/dev/null
}

stop_postgres() {
  [ -d "$1/data" ] && as_server "$pg_bin/pg_ctl" -D "$1/data" -m immediate -w stop >/dev/null 2>&1 || true
}

# create_database DIR NAME: a new database in the cluster of DIR; prints its URI.
create_database() {
  as_server "$pg_bin/createdb" -h "$1" -p "$pg_port" -U postgres "$2"
  echo "postgresql://postgres@127.0.0.1:$pg_port/$2"
}

# The line for nginx's workers when this runs as root.
worker_user() {
  [ "$(id -u)" -eq 0 ] && echo "user www-data www-data;" || true
}

# start_relays NAME COUNT DB [OPTIONS...]: COUNT relays ($relay) on free
# ports over DB; their ports, one a line, into $run/NAME.ports.
start_relays() {
  local name=$1 count=$2 db=$3
  shift 3
  : >"$run/$name.ports"
  for i in $(seq "$count"); do
    start_relay "$name-$i" "$relay" --db "$db" --public-base http://s.example/ "$@" >>"$run/$name.ports"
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
  start_nginx "$run/$name-nginx.conf" "$run/$name-nginx.pid"
  echo "$port"
}

# wrk_line LABEL SCRIPT PORT CONNECTIONS [wrk options]: one wrk run of
# $seconds over SCRIPT (in bench/relay), one line of figures.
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

# new_links_on_a_new_file LABEL CONNECTIONS [OPTIONS...]: new links from a
# relay ($relay, with OPTIONS) of its own on a new file, as the bare loop
# gets one: on a file that keeps growing over the rounds, each later run
# would insert into larger indexes.
new_links_on_a_new_file() {
  local label=$1 c=$2 name=create-$RANDOM
  shift 2
  local create_port
  create_port=$(start_relay "$name" "$relay" "$@")
  BENCH_RUN_ID="$name" wrk_line "$label" new_links.lua "$create_port" "$c"
  local pid
  pid=$(cat "$run/$name.pid")
  stop_pid_files "$run/$name.pid"
  while kill -0 "$pid" 2>/dev/null; do sleep 0.05; done
  rm -f "$run/$name.db" "$run/$name.db-wal" "$run/$name.db-shm"
}

# bare_line LABEL BINARY GROUP: the bare insert loop on a new file of the
# run with transactions of GROUP, for $seconds, as one line like wrk_line's.
bare_line() {
  local label=$1 binary=$2 group=$3 db
  db=$run/bare-$group-$RANDOM.db
  local rps
  rps=$("$binary" "$db" "$group" "$seconds" | awk '{print $NF}')
  rm -f "$db" "$db-wal" "$db-shm"
  echo "$label connections $group answered 0 rps ${rps:-0} error_answers 0 timeouts 0 p99_ms none"
}
