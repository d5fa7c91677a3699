#!/usr/bin/env bash
# The main job on one machine: builds Tessaro and the short-link relay,
# starts the relay on 127.0.0.1:18086 and opens the program's window under
# Wine, pointed at it. Paste addresses into the left box, one per line, and
# press 开始批量转换; close the window (or press Esc) to end, and the relay
# stops with it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)
relay_port=18086
# The trees scripts/test.sh builds; another pair can be named for a trial run.
native=${TESSARO_NATIVE_BUILD:-build/native}
windows=${TESSARO_WINDOWS_BUILD:-build/windows}

if [ -z "${DISPLAY:-}" ]; then
  cat >&2 <<'MSG'
run.sh: there is no display (DISPLAY is not set), so the window cannot be shown.
  - On a desktop, run scripts/run.sh from a terminal of the desktop session.
  - Over SSH, connect with X forwarding (ssh -X) and run it again.
  - To check the program without a display, run scripts/test.sh: it drives the
    window on a private virtual display and leaves a picture of it in
    build/windows/screenshot.png.
MSG
  exit 2
fi

bash scripts/setup.sh run

echo "== building the relay (native tree)"
cmake -S . -B "$native" -DBUILD_TESTING=ON >/dev/null
cmake --build "$native" -j"$jobs" --target tessaro-relay

echo "== building the program (windows tree)"
# The same settings as scripts/test.sh, so the two share one build.
cmake -S . -B "$windows" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
  -DBUILD_TESTING=ON -DTESSARO_RELAY_HOST=127.0.0.1:$relay_port >/dev/null
cmake --build "$windows" -j"$jobs" --target tessaro

relay_dir=$root/$windows/run
mkdir -p "$relay_dir"
# Links are minted here, offline, and each redirects from the relay itself.
base=http://127.0.0.1:$relay_port/
"$native/relay/tessaro-relay" --listen 127.0.0.1:$relay_port --db "$relay_dir/tessaro-relay.db" \
  --public-base t.cn=$base --public-base dwz.cn=$base --public-base is.gd=$base \
  >"$relay_dir/relay.log" 2>&1 &
relay_pid=$!
trap 'kill "$relay_pid" 2>/dev/null || true' EXIT
# The relay prints its "listening" line once it takes connections, and
# exits with the reason when it cannot (the port taken, the database).
for _ in $(seq 300); do
  grep -q "listening on" "$relay_dir/relay.log" && break
  kill -0 "$relay_pid" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q "listening on" "$relay_dir/relay.log"; then
  echo "run.sh: the relay did not start:" >&2
  cat "$relay_dir/relay.log" >&2
  exit 1
fi
echo "== relay on 127.0.0.1:$relay_port (log: $relay_dir/relay.log)"

echo "== starting tessaro.exe under Wine (the first start prepares a Wine prefix, about a minute)"
scripts/wine-run.sh "$windows/src/app/tessaro.exe"
