#!/usr/bin/env bash
# Everything a newcomer needs to check the project on a fresh Debian 12
# machine: installs the packages, builds the native and the Windows tree,
# runs the native tests (under ASan and UBSan) and the Windows tests under
# Wine on a private headless display. Exits non-zero on any failure.
#   scripts/test.sh
set -euo pipefail
. "$(dirname "$0")/usage.sh" "$@"
takes_no_arguments "$@"
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)

bash scripts/setup.sh test

echo "== native tree (sanitizers on)"
# A warning fails CI's build (TESSARO_WERROR): fix it where it is.
cmake -S . -B build/native -DTESSARO_SANITIZE=ON -DBUILD_TESTING=ON -DTESSARO_WERROR=ON >/dev/null
cmake --build build/native -j"$jobs"

echo "== windows tree (i686, static)"
# The Windows tests that reach a relay use the loopback stub on this port.
cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
  -DBUILD_TESTING=ON -DTESSARO_RELAY_HOST=127.0.0.1:18086 -DTESSARO_WERROR=ON >/dev/null
cmake --build build/windows -j"$jobs"

status=0
echo "== native tests"
ctest --test-dir build/native --output-on-failure -j"$jobs" || status=1

echo "== windows tests under Wine"
export WINEPREFIX=$root/build/windows/wineprefix
xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --test-dir build/windows --output-on-failure -j"$(( jobs < 4 ? jobs : 4 ))" || status=1
wineserver -k 2>/dev/null || true

# The driver's batch test leaves a picture of the window after its batch;
# as PNG it is what docs/screenshot.png shows.
if [ -f build/windows/screenshot.bmp ]; then
  convert build/windows/screenshot.bmp build/windows/screenshot.png &&
    echo "== picture of the window: build/windows/screenshot.png" ||
    echo "test.sh: the window's picture could not be converted" >&2
fi

if [ "$status" -ne 0 ]; then
  echo "test.sh: FAILED" >&2
fi
exit "$status"
