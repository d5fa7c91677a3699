#!/usr/bin/env bash
# Runs one Windows test under Wine while PHP's built-in server plays the
# relay on the port the test tree is built with.
#   run_with_php.sh PORT TEST.exe
set -euo pipefail
port=$1
test_exe=$2
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)

command -v php >/dev/null || { echo "run_with_php.sh: php is not installed (scripts/setup.sh installs php-cli)" >&2; exit 1; }
log=$(mktemp)
php -S "127.0.0.1:$port" -t "$here" >"$log" 2>&1 &
php_pid=$!
trap 'kill "$php_pid" 2>/dev/null || true; rm -f "$log"' EXIT

for _ in $(seq 100); do
  if python3 -c "import socket,sys; socket.create_connection(('127.0.0.1', int(sys.argv[1])), 0.2)" "$port" 2>/dev/null; then
    break
  fi
  kill -0 "$php_pid" 2>/dev/null || { echo "php did not start:" >&2; cat "$log" >&2; exit 1; }
  sleep 0.1
done

"$root/scripts/wine-run.sh" "$test_exe"
