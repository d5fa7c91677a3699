#!/usr/bin/env bash
# Runs one Windows program under Wine the way every test and the demo need:
# a private prefix beside the build tree, code page 936, no debug noise, no
# Mono or Gecko installer dialogs, and a display (a private Xvfb if none).
#   scripts/wine-run.sh PROGRAM.exe [ARGS...]
set -euo pipefail

program=$1
shift
build_dir=${TESSARO_WINE_BUILD_DIR:-$(cd "$(dirname "$program")" && pwd)}
# The prefix lives at the top of the Windows build tree, wherever the .exe sits in it.
while [ "$build_dir" != / ] && [ ! -f "$build_dir/CMakeCache.txt" ]; do
  build_dir=$(dirname "$build_dir")
done
[ "$build_dir" = / ] && build_dir=$(cd "$(dirname "$program")" && pwd)

export WINEPREFIX=${WINEPREFIX:-$build_dir/wineprefix}
export WINEARCH=win64
export LC_ALL=zh_CN.UTF-8
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

# Create the prefix once; concurrent tests wait for whoever creates it.
(
  flock 9
  if [ ! -f "$WINEPREFIX/.tessaro-ready" ]; then
    mkdir -p "$WINEPREFIX"
    wineboot -i </dev/null >/dev/null 2>&1
    # Without a window manager Wine waits about 2 s on every hide or destroy
    # of a managed window; unmanaged windows close at once.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
    wineserver -w
    touch "$WINEPREFIX/.tessaro-ready"
  fi
  # Wine's own fonts (Debian's fonts-wine) are not found by this Wine where
  # they are installed; without Marlett the caption's close button shows
  # the letter "r". In the prefix's Fonts folder Wine takes them.
  fonts=$WINEPREFIX/drive_c/windows/Fonts
  if [ -d /usr/share/wine/fonts ] && [ ! -e "$fonts/marlett.ttf" ]; then
    mkdir -p "$fonts"
    cp /usr/share/wine/fonts/*.ttf "$fonts/"
  fi
) 9>"$build_dir/.wineprefix.lock"

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" wine "$program" "$@" </dev/null
fi
exec wine "$program" "$@" </dev/null
