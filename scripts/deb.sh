#!/usr/bin/env bash
# Builds the relay's Debian package, build/deb/tessaro-relay_VERSION_ARCH.deb,
# with Debian's own tools (debhelper, dpkg-shlibdeps for its dependencies),
# and checks it with lintian, which must report no error.
#   scripts/deb.sh
# Installs what it needs (scripts/setup.sh deb), copies the tree as git
# sees it (tracked and new files, nothing ignored) to build/deb/source with
# relay/packaging/debian/ as its debian/, and builds there in Release; the
# package lands beside that copy. Install it with
#   apt install ./build/deb/tessaro-relay_VERSION_ARCH.deb
# The environment's DEB_BUILD_OPTIONS are added to the script's own.
set -euo pipefail
. "$(dirname "$0")/usage.sh" "$@"
takes_no_arguments "$@"
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build/deb
source=$out/source
jobs=$(nproc)
# The machine is shared: at most six build jobs.
jobs=$((jobs < 6 ? jobs : 6))

bash scripts/setup.sh deb

version=$(sed -n 's/^project(Tessaro VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "deb.sh: no version in CMakeLists.txt's project()" >&2; exit 1; }
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
deb=$out/tessaro-relay_${version}_${arch}.deb

echo "== copying the tree to $source"
rm -rf "$source" "$out"/tessaro-relay_*
mkdir -p "$source"
git ls-files -co --exclude-standard -z | grep -zv '^build/' | tar -c --null -T - -f - | tar -x -C "$source"
cp -r relay/packaging/debian "$source/debian"
# One entry, of the project's version, dated by the last commit, so that a
# rebuild of the same tree makes the same package.
cat >"$source/debian/changelog" <<CHANGELOG
tessaro-relay ($version) bookworm; urgency=medium

  * Release $version of the relay, built from commit $(git rev-parse --short HEAD).

 -- Tessaro developers <tessaro@example.org>  $(git log -1 --format=%cD)
CHANGELOG

echo "== building tessaro-relay $version for $arch"
(
  cd "$source"
  export DEB_BUILD_OPTIONS="parallel=$jobs noddebs ${DEB_BUILD_OPTIONS:-}"
  if command -v ccache >/dev/null; then export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache; fi
  dpkg-buildpackage -b -us -uc >"$out/build.log" 2>&1
) || { tail -40 "$out/build.log" >&2; echo "deb.sh: the build failed (log: $out/build.log)" >&2; exit 1; }
[ -f "$deb" ] || { echo "deb.sh: no $deb after the build" >&2; exit 1; }

echo "== lintian"
if ! lintian --info --fail-on error "$deb"; then
  echo "deb.sh: lintian reports errors in $deb" >&2
  exit 1
fi
echo "== package: $deb"
dpkg-deb --info "$deb" | sed -n 's/^ Depends:/depends:/p'
