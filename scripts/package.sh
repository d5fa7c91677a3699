#!/usr/bin/env bash
# Builds the package a Windows user downloads, for the relay at HOST[:PORT]:
#   scripts/package.sh relay.example.com
#   scripts/package.sh 203.0.113.7:8080
# The program posts to http://HOST[:PORT]/url.php, compiled in; the read-me
# in the package names that address. Installs what the build needs
# (scripts/setup.sh package: the cross compiler, nothing to run or test),
# builds a Windows tree of its own, build/package-NAME, and prints the path
# of the zip, build/package-NAME/tessaro-VERSION-win32-NAME.zip, where NAME
# is HOST[-PORT].
set -euo pipefail
. "$(dirname "$0")/usage.sh" "$@"
cd "$(dirname "$0")/.."
root=$PWD

if [ "$#" -ne 1 ]; then
  echo "usage: scripts/package.sh HOST[:PORT]   (the relay the program posts to)" >&2
  exit 2
fi
relay=$1
# The same check the build makes, before the host names a folder.
if ! check=$(cmake -DTESSARO_RELAY_HOST="$relay" -P cmake/relay_host.cmake 2>&1); then
  # CMake wraps its message over indented lines; one line of it is enough.
  echo "package.sh: $(printf '%s\n' "$check" | awk '/^CMake Error/ {on = 1; next} on && /^  / {sub(/^  /, ""); print; next} {on = 0}' | paste -sd' ')" >&2
  exit 2
fi
name=${relay//:/-}
tree=build/package-$name
jobs=$(nproc)
jobs=$((jobs < 6 ? jobs : 6))

bash scripts/setup.sh package

echo "== building the package for http://$relay/url.php"
cmake -S . -B "$tree" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
  -DBUILD_TESTING=OFF -DTESSARO_RELAY_HOST="$relay" >/dev/null
cmake --build "$tree" -j"$jobs" --target package
zip=$(ls "$tree"/tessaro-*-win32-"$name".zip)
echo "== package: $zip"
