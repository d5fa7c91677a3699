#!/usr/bin/env bash
# The main job on one machine: builds Tessaro and the short-link relay,
# starts the relay on 127.0.0.1:PORT and opens the program's window under
# Wine, built to post to it. Paste addresses into the left box, one per
# line, and press 开始批量转换; close the window (or press Esc) to end, and
# the relay stops with it.
#   scripts/run.sh [--port N]     (N: the relay's port, 1024 to 65535, default 18086)
# Without a display (DISPLAY unset, as over plain SSH) it starts a private
# virtual one and prints how to look at it: a picture of it with
# ImageMagick's import, or x11vnc where that is installed.
set -euo pipefail
. "$(dirname "$0")/usage.sh" "$@"
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)
relay_port=18086

while [ "$#" -gt 0 ]; do
  case "$1" in
    --port)
      [ "$#" -ge 2 ] || { echo "run.sh: --port wants a number (see --help)" >&2; exit 2; }
      relay_port=$2
      shift 2
      ;;
    --port=*) relay_port=${1#--port=}; shift ;;
    *) echo "run.sh: unknown argument \"$1\" (see --help)" >&2; exit 2 ;;
  esac
done
if ! [[ "$relay_port" =~ ^[0-9]+$ ]] || [ "$relay_port" -lt 1024 ] || [ "$relay_port" -gt 65535 ]; then
  echo "run.sh: --port wants a port from 1024 to 65535, not \"$relay_port\" (see --help)" >&2
  exit 2
fi

# The trees scripts/test.sh builds, whose program posts to port 18086; a
# program for another port gets a Windows tree of its own, so that the
# tests' tree keeps its port. Another pair can be named for a trial run.
native=${TESSARO_NATIVE_BUILD:-build/native}
if [ "$relay_port" = 18086 ]; then
  windows=${TESSARO_WINDOWS_BUILD:-build/windows}
else
  windows=${TESSARO_WINDOWS_BUILD:-build/windows-$relay_port}
fi

if [ -z "${DISPLAY:-}" ]; then
  bash scripts/setup.sh run
  # xvfb-run makes the display and its private authority file, and removes
  # both when the run ends.
  export TESSARO_RUN_SETUP_DONE=1 TESSARO_RUN_VIRTUAL_DISPLAY=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" --port "$relay_port"
fi
[ -n "${TESSARO_RUN_SETUP_DONE:-}" ] || bash scripts/setup.sh run

if (exec 3<>"/dev/tcp/127.0.0.1/$relay_port") 2>/dev/null; then
  echo "run.sh: port $relay_port on 127.0.0.1 is taken; pick another with --port N" >&2
  exit 1
fi

echo "== building the relay (native tree)"
cmake -S . -B "$native" -DBUILD_TESTING=ON >/dev/null
cmake --build "$native" -j"$jobs" --target tessaro-relay

echo "== building the program (windows tree $windows, posting to 127.0.0.1:$relay_port)"
# The same settings as scripts/test.sh, so that the two share one build.
cmake -S . -B "$windows" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
  -DBUILD_TESTING=ON -DTESSARO_RELAY_HOST=127.0.0.1:$relay_port >/dev/null
cmake --build "$windows" -j"$jobs" --target tessaro

relay_dir=$root/$windows/run
mkdir -p "$relay_dir"
# Links are minted here, offline, and each redirects from the relay itself.
base=http://127.0.0.1:$relay_port/
"$native/relay/tessaro-relay" --listen 127.0.0.1:$relay_port --db "$relay_dir/tessaro-relay.db" \
  --public-base "$base" >"$relay_dir/relay.log" 2>&1 &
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

if [ -n "${TESSARO_RUN_VIRTUAL_DISPLAY:-}" ]; then
  cat <<MSG
== no display was set: the window opens on the private virtual display $DISPLAY.
   A picture of it, from another terminal:
     DISPLAY=$DISPLAY XAUTHORITY=$XAUTHORITY import -window root $relay_dir/display.png
   To work in it:
     DISPLAY=$DISPLAY XAUTHORITY=$XAUTHORITY x11vnc -localhost -usepw
   (x11vnc is Debian's package of that name), then a VNC viewer on 127.0.0.1:5900.
   Press Ctrl-C here to end.
MSG
fi

echo "== starting tessaro.exe under Wine (the first start prepares a Wine prefix, about a minute)"
scripts/wine-run.sh "$windows/src/app/tessaro.exe"
