#!/usr/bin/env bash
# Installs everything Tessaro needs to build, test and run, from Debian's
# packages. Safe to run again: it only installs what is missing.
set -euo pipefail

packages=(
  # build and native tests
  cmake g++ make pkg-config googletest libgtest-dev libbenchmark-dev locales
  # Windows cross-build
  gcc-mingw-w64-i686-posix g++-mingw-w64-i686-posix binutils-mingw-w64-i686
  # running and testing the Windows program
  wine wine32:i386 wine64 xvfb xauth x11-utils fonts-wqy-microhei
  imagemagick zip python3 php-cli
  # the relay server
  libboost1.81-dev libsqlite3-dev libidn2-dev libcurl4-openssl-dev sqlite3
  postgresql libpq-dev
  # the relay's browser tests
  chromium chromium-driver python3-selenium
  # benchmarks (linux-perf for profiling the relay)
  wrk nginx-light curl gnuplot-nox time linux-perf
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  as_root dpkg --add-architecture i386
  missing+=(wine32:i386)
fi

if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  as_root apt-get update -qq
  as_root apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Wine takes its code page from LC_ALL=zh_CN.UTF-8; generating that locale
# keeps the shell quiet about it. A locale with a decimal comma lets the tests
# show that reading a port does not depend on the C locale.
wanted_locales=(zh_CN.UTF-8 de_DE.UTF-8)
generate=0
for l in "${wanted_locales[@]}"; do
  short=$(echo "$l" | sed 's/UTF-8/utf8/')
  locale -a 2>/dev/null | grep -qx "$short" && continue
  generate=1
  if grep -q "^# *$l UTF-8" /etc/locale.gen; then
    as_root sed -i "s/^# *$l UTF-8/$l UTF-8/" /etc/locale.gen
  elif ! grep -q "^$l UTF-8" /etc/locale.gen; then
    echo "$l UTF-8" | as_root tee -a /etc/locale.gen >/dev/null
  fi
done
[ "$generate" -eq 0 ] || as_root locale-gen >/dev/null

# The relay's benchmark starts nginx itself, and its tests start PostgreSQL
# clusters of their own; the packages' own services are not wanted.
if command -v systemctl >/dev/null 2>&1; then
  as_root systemctl disable --now nginx >/dev/null 2>&1 || true
  as_root systemctl disable --now postgresql >/dev/null 2>&1 || true
fi
echo "setup: all packages present"
