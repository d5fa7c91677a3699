#!/usr/bin/env bash
# The Debian package as an operator meets it: scripts/deb.sh builds it
# (lintian must report no error), dpkg installs it into a private root,
# and there the binary answers --version, systemd-analyze verifies both
# units, the conffile is in place, removing the package leaves the
# database folder and the configuration, and purging removes the
# configuration but not the database.
#   deb_package_test.sh SOURCE_DIR BUILD_DIR
# (BUILD_DIR: a tree of the project, whose cmake --install to another
# prefix must install the package's files there.)
# The root is this machine's own Debian 12 system under an overlay in a
# mount namespace of the test's own: dpkg sees the libraries the package
# depends on as installed, runs the maintainer scripts chrooted there, and
# nothing of it reaches the machine.
set -euo pipefail
source_dir=$1
build_dir=$2

# cmake --install of this build tree to another prefix: the package's
# files, each under that prefix, the units naming its paths.
installed_like_the_package() {
  local deb=$1 prefix=/opt/tessaro-relay staging failures=0
  staging=$(mktemp -d /tmp/tessaro-install-test.XXXXXX)
  DESTDIR=$staging cmake --install "$build_dir" --prefix "$prefix" >/dev/null
  # The package's list, with what debhelper adds (copyright, changelog,
  # compression) taken away and its prefixes turned into the other one.
  dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print substr($6, 2)}' | grep -v -e '/copyright$' -e '/changelog.gz$' |
    sed -e 's/\.gz$//' -e "s|^/usr/|$prefix/|" -e "s|^/etc/|$prefix/etc/|" -e "s|^/lib/systemd/|$prefix/lib/systemd/|" |
    sort >"$staging.expected"
  (cd "$staging" && find . -type f | sed 's/^\.//' | sort) >"$staging.got"
  diff "$staging.expected" "$staging.got" >&2 || { echo "FAILED: cmake --install does not install the package's files" >&2; failures=1; }
  grep -q "^ExecStart=$prefix/bin/tessaro-relay --config $prefix/etc/tessaro-relay/relay.conf" \
    "$staging$prefix/lib/systemd/system/tessaro-relay.service" || { echo "FAILED: the installed unit names other paths" >&2; failures=1; }
  grep -q "$prefix/share/tessaro-relay/lists/shorteners.txt" "$staging$prefix/lib/systemd/system/tessaro-relay@.service" ||
    { echo "FAILED: the installed template names another list" >&2; failures=1; }
  rm -rf "$staging" "$staging.expected" "$staging.got"
  return "$failures"
}

if [ -z "${TESSARO_DEB_TEST_ROOT:-}" ]; then
  bash "$source_dir/scripts/deb.sh"
  installed_like_the_package "$(ls "$source_dir"/build/deb/tessaro-relay_*.deb)"
  work=$(mktemp -d /tmp/tessaro-deb-test.XXXXXX)
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/upper" "$work/work" "$work/root"
  namespace=(unshare --mount)
  [ "$(id -u)" -eq 0 ] || namespace=(unshare --map-root-user --mount)
  TESSARO_DEB_TEST_ROOT=$work "${namespace[@]}" bash "$0" "$@"
  exit
fi

work=$TESSARO_DEB_TEST_ROOT
root=$work/root
mount -t overlay overlay -o "lowerdir=/,upperdir=$work/upper,workdir=$work/work" "$root"
deb=$(ls "$source_dir"/build/deb/tessaro-relay_*_"$(dpkg-architecture -qDEB_HOST_ARCH)".deb)
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }
in_root() { chroot "$root" "$@"; }

echo "== dpkg --root $root -i $(basename "$deb")"
dpkg --root="$root" -i "$deb"
in_root dpkg-query -W -f='${Status}\n' tessaro-relay | grep -qx "install ok installed" || fail "not installed"

version=$(sed -n 's/^project(Tessaro VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
[ "$(in_root /usr/bin/tessaro-relay --version)" = "tessaro-relay $version" ] || fail "--version of the installed binary"
help=$(in_root /usr/bin/tessaro-relay --help) && [[ "$help" == *"--pid-file FILE"* ]] || fail "--help of the installed binary"

for unit in tessaro-relay.service tessaro-relay@8081.service; do
  # --man=no: the manual page would be looked up outside the root; it is
  # checked below as a file of the package.
  out=$(systemd-analyze verify --man=no --root="$root" "/lib/systemd/system/$unit" 2>&1) || fail "systemd-analyze verify $unit: $out"
  [ -z "$out" ] || fail "systemd-analyze verify $unit says: $out"
done

for file in /etc/tessaro-relay/relay.conf /etc/logrotate.d/tessaro-relay; do
  in_root dpkg-query --showformat='${Conffiles}\n' --show tessaro-relay | grep -q " $file " || fail "$file is no conffile"
done
grep -q '^#public-base = http://127.0.0.1/$' "$root/etc/tessaro-relay/relay.conf" || fail "relay.conf lacks its defaults"
# The shipped configuration starts the relay as it is.
in_root /usr/bin/tessaro-relay --config /etc/tessaro-relay/relay.conf --listen 127.0.0.1:1 --version >/dev/null ||
  fail "the relay does not take the shipped relay.conf"
for file in /usr/share/man/man8/tessaro-relay.8.gz /usr/share/doc/tessaro-relay/examples/nginx-relay.conf \
  /usr/share/doc/tessaro-relay/examples/prometheus-rules.yml \
  /usr/share/doc/tessaro-relay/README.md.gz /usr/share/doc/tessaro-relay/copyright; do
  [ -s "$root$file" ] || fail "no $file"
done
for list in "$source_dir"/relay/lists/*; do
  [ -e "$list" ] || continue
  cmp -s "$list" "$root/usr/share/tessaro-relay/lists/$(basename "$list")" || fail "list $(basename "$list") not shipped"
done

# What the relay's unit leaves behind once it has run: its database in its
# state folder (systemd keeps a dynamic user's under /var/lib/private).
mkdir -p "$root/var/lib/private/tessaro-relay"
ln -s private/tessaro-relay "$root/var/lib/tessaro-relay"
echo "links" >"$root/var/lib/private/tessaro-relay/links.db"
echo "# edited" >>"$root/etc/tessaro-relay/relay.conf"

echo "== dpkg -r"
dpkg --root="$root" -r tessaro-relay
[ ! -e "$root/usr/bin/tessaro-relay" ] || fail "the binary stays after remove"
[ -s "$root/var/lib/tessaro-relay/links.db" ] || fail "remove took the database"
grep -q "# edited" "$root/etc/tessaro-relay/relay.conf" || fail "remove took the edited relay.conf"

echo "== dpkg -P"
dpkg --root="$root" -P tessaro-relay
[ ! -e "$root/etc/tessaro-relay" ] || fail "purge left /etc/tessaro-relay: $(ls -A "$root/etc/tessaro-relay")"
[ ! -e "$root/etc/logrotate.d/tessaro-relay" ] || fail "purge left the logrotate stanza"
[ -s "$root/var/lib/tessaro-relay/links.db" ] || fail "purge took the database"

umount "$root"
if [ "$failures" -gt 0 ]; then
  echo "deb_package_test: $failures failed" >&2
  exit 1
fi
echo "deb_package_test: all passed"
