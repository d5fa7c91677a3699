#!/usr/bin/env bash
# The database file as an operator handles it, with the real binary:
#   - backed up with sqlite3's .backup while the relay serves, and restored
#     by the README's procedure (stop, move the file and its -wal and -shm
#     away, copy the backup in, start): every link redirects again;
#   - read by show, export, recent and find as a user who may not write its
#     folder: with the relay stopped they work, read-only; while a relay
#     writes it they work or say that the folder's permission is why.
#   database_file_test.sh RELAY_BINARY
set -euo pipefail
relay=$1
. "$(dirname "$0")/../support/shell_test.sh" database_file_test
listening() { grep -q "listening on" "$work/relay.out" 2>/dev/null; }
db=$work/data/links.db
mkdir -p "$work/data" "$work/backups"

start_relay() {
  : >"$work/relay.out"
  "$relay" --listen 127.0.0.1:0 --db "$db" --public-base http://s.example/ >"$work/relay.out" 2>"$work/relay.err" &
  relay_pid=$!
  wait_for 20 listening || { cat "$work/relay.err" >&2; exit 1; }
  port=$(sed -n 's/.*listening on 127.0.0.1:\([0-9]*\),.*/\1/p' "$work/relay.out")
}
stop_relay() {
  kill "$relay_pid"
  wait "$relay_pid" || true
  relay_pid=
}
shorten() { curl -s --data "url=$1&type=t.cn" "http://127.0.0.1:$port/url.php"; }
location() { curl -s -o /dev/null -w '%{http_code} %{redirect_url}' "http://127.0.0.1:$port/$1"; }

echo "== backup while serving, then restore"
start_relay
codes=()
for i in 1 2 3; do
  link=$(shorten "http://kept.example/$i")
  codes+=("${link##*/}")
done
sqlite3 "$db" ".backup $work/backups/links.db"
late=$(shorten "http://after-the-backup.example/")
stop_relay
# The file is lost: its place holds something else.
echo "not a database" >"$db"
# The README's procedure, with the relay stopped.
mkdir -p "$work/damaged"
for file in "$db" "$db-wal" "$db-shm"; do [ ! -e "$file" ] || mv "$file" "$work/damaged/"; done
cp "$work/backups/links.db" "$db"
start_relay
for i in 1 2 3; do
  [ "$(location "${codes[$((i - 1))]}")" = "301 http://kept.example/$i" ] || fail "link $i does not redirect after the restore"
done
[ "$(location "${late##*/}")" = "404 " ] || fail "a link made after the backup redirects: $(location "${late##*/}")"
stop_relay

echo "== read-only commands in a folder this user may not write"
as_reader=()
reader_relay=$relay
if [ "$(id -u)" -eq 0 ]; then
  as_reader=(runuser -u nobody --)
  # The build tree may lie in a folder only root can enter (a clone in
  # mktemp -d): the reader runs its own copy from the test's folder.
  reader_relay=$work/tessaro-relay
  cp "$relay" "$reader_relay"
  chmod 755 "$reader_relay"
  chmod 755 "$work/data"
  chmod 644 "$db"
else
  chmod 555 "$work/data"
fi
[ ! -e "$db-wal" ] || fail "the stopped relay left its -wal file"
show=$("${as_reader[@]}" "$reader_relay" show "${codes[0]}" --db "$db" 2>&1) || fail "show: $show"
[[ "$show" == "${codes[0]}"$'\t'"t.cn"$'\t'"http://kept.example/1"* ]] || fail "show printed: $show"
exported=$("${as_reader[@]}" "$reader_relay" export --db "$db" 2>/dev/null) || fail "export failed"
[ "$(printf '%s\n' "$exported" | grep -c '"code"')" = 3 ] || fail "export printed: $exported"
recent=$("${as_reader[@]}" "$reader_relay" recent 10 --db "$db" 2>&1) || fail "recent: $recent"
[ "$(printf '%s\n' "$recent" | wc -l)" = 3 ] || fail "recent printed: $recent"
found=$("${as_reader[@]}" "$reader_relay" find kept.example --db "$db" 2>&1) || fail "find: $found"
[ "$(printf '%s\n' "$found" | wc -l)" = 3 ] || fail "find printed: $found"
# Nothing was made beside the file.
[ ! -e "$db-wal" ] && [ ! -e "$db-shm" ] || fail "a read-only command made files beside the database"

# While a relay writes it: read, or the folder named as the reason.
[ "$(id -u)" -eq 0 ] || chmod 755 "$work/data"
start_relay
shorten "http://while-serving.example/" >/dev/null
[ "$(id -u)" -eq 0 ] || chmod 555 "$work/data"
if show=$("${as_reader[@]}" "$reader_relay" show "${codes[1]}" --db "$db" 2>&1); then
  [[ "$show" == "${codes[1]}"$'\t'* ]] || fail "show while serving printed: $show"
else
  [[ "$show" == *"may not write its folder $work/data"* ]] || fail "show while serving: $show"
fi
stop_relay
[ "$(id -u)" -eq 0 ] || chmod 755 "$work/data"

finish
