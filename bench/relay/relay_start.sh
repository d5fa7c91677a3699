# Sourced by the relay benchmarks: starting a relay on a free port in the
# run's folder ($run), and the lines between the steps.

say() { printf '\n== %s\n' "$*"; }

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# start_relay NAME BINARY [OPTIONS...]: starts BINARY on a free port with
# its own database file $run/NAME.db and OPTIONS, and prints the port.
start_relay() {
  local name=$1 binary=$2
  shift 2
  "$binary" --listen 127.0.0.1:0 --db "$run/$name.db" "$@" >"$run/$name.out" 2>"$run/$name.err" &
  echo $! >"$run/$name.pid"
  for _ in $(seq 100); do
    grep -q listening "$run/$name.out" && break
    sleep 0.1
  done
  sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\),.*/\1/p' "$run/$name.out"
}
