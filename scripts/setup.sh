#!/usr/bin/env bash
# Installs from Debian's packages what Tessaro needs, by group:
#   scripts/setup.sh [GROUP...]        installs the groups (no group: all)
#   scripts/setup.sh --list [GROUP...] prints their packages, installs nothing
# Safe to run again: it only installs what is missing. It leaves the
# machine's services alone: the tests and benchmarks start private nginx,
# PostgreSQL and Prometheus servers of their own on free loopback ports, so
# whatever Debian's packages run on their own is neither stopped nor used.
set -euo pipefail

# GROUP: what it is for, then its packages; "@OTHER" takes in another group.
groups=(build relay windows wine package run test deb bench)
declare -A purpose=(
  [build]="compiling the native tree"
  [relay]="building the relay server (an operator needs only this one)"
  [windows]="cross-compiling the Windows program"
  [wine]="running the Windows program on Linux"
  [package]="building the zip for Windows users (scripts/package.sh)"
  [run]="building both trees and running the program (scripts/run.sh)"
  [test]="everything the tests use (scripts/test.sh)"
  [deb]="building the relay's Debian package (scripts/deb.sh)"
  [bench]="the benchmarks (scripts/bench.sh)"
)
declare -A members=(
  [build]="cmake g++ make pkg-config"
  [relay]="@build help2man libboost1.81-dev libsqlite3-dev libidn2-dev libcurl4-openssl-dev libpq-dev
           libqrencode-dev libssl-dev libc-ares-dev libargon2-dev"
  [windows]="cmake make gcc-mingw-w64-i686-posix g++-mingw-w64-i686-posix binutils-mingw-w64-i686"
  [wine]="wine wine32:i386 wine64 xvfb xauth x11-utils fonts-wqy-microhei fonts-wine locales"
  [package]="@windows"
  [run]="@relay @windows @wine googletest libgtest-dev python3"
  [test]="@run imagemagick zip php-cli sqlite3 postgresql nginx-light curl openssl prometheus
          chromium chromium-driver python3-selenium zbar-tools librsvg2-bin
          postgresql-contrib dnsmasq-base logrotate systemd faketime @deb"
  [deb]="@relay debhelper dpkg-dev lintian help2man"
  [bench]="@run libbenchmark-dev postgresql-contrib wrk nginx-light curl postgresql sqlite3 gnuplot-nox time
           linux-perf"
)
# Locales a group needs generated. Wine takes its code page from
# LC_ALL=zh_CN.UTF-8; a locale with a decimal comma lets the tests show that
# reading a port does not depend on the C locale.
declare -A group_locales=(
  [wine]="zh_CN.UTF-8"
  [test]="de_DE.UTF-8"
)

# The usage and the groups: on standard output with status 0 for --help, on
# standard error with status 2 after a mistake.
usage() {
  echo "usage: scripts/setup.sh [--list] [GROUP...]   (no group: all of them)"
  echo "groups:"
  for g in "${groups[@]}"; do printf '  %-8s %s\n' "$g" "${purpose[$g]}"; done
}
usage_error() { usage >&2; exit 2; }

# Appends the packages and locales of group $1 and of the groups it takes
# in to the arrays packages and locales, each once.
declare -A seen=()
packages=()
locales=()
resolve() {
  local g=$1 m
  [ -n "${members[$g]+set}" ] || { echo "setup.sh: unknown group \"$g\"" >&2; usage_error; }
  [ -z "${seen[@$g]+set}" ] || return 0
  seen[@$g]=1
  for m in ${members[$g]}; do
    if [ "${m:0:1}" = @ ]; then
      resolve "${m:1}"
    elif [ -z "${seen[$m]+set}" ]; then
      seen[$m]=1
      packages+=("$m")
    fi
  done
  for m in ${group_locales[$g]:-}; do
    [ -n "${seen[locale:$m]+set}" ] || { seen[locale:$m]=1; locales+=("$m"); }
  done
}

list=0
if [ "${1:-}" = --list ]; then list=1; shift; fi
case "${1:-}" in -h|--help) usage; exit 0 ;; -*) echo "setup.sh: unknown option \"$1\"" >&2; usage_error ;; esac
wanted=("$@")
[ "${#wanted[@]}" -gt 0 ] || wanted=("${groups[@]}")
for g in "${wanted[@]}"; do resolve "$g"; done

if [ "$list" -eq 1 ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ -n "${seen[wine32:i386]+set}" ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  as_root dpkg --add-architecture i386
fi

if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  as_root apt-get update -qq
  as_root apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

generate=0
for l in "${locales[@]}"; do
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

echo "setup: all packages present (${*:-every group})"
