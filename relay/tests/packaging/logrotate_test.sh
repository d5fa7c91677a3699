#!/usr/bin/env bash
# The shipped logrotate stanza run by the real logrotate -f with a state
# file of the test's own, in front of a real relay writing its access log:
# without systemd the relay is found by its --pid-file, with systemd by
# systemctl kill (a stand-in here that records its arguments, so that the
# machine's own systemd is never asked); either way the relay reopens the
# log, says so in one line, and the lines go on into the new file.
#   logrotate_test.sh RELAY_BINARY STANZA
set -euo pipefail
relay=$1
stanza=$2
. "$(dirname "$0")/../support/shell_test.sh" logrotate_test
grep_file() { grep -q -- "$1" "$2" 2>/dev/null; }
# reloaded_since N: the relay has said more than N times that it reopened
# the log (read anew at each poll of wait_for).
reloaded_since() { [ "$(grep -c "reloaded access log" "$work/relay.err" || true)" -gt "$1" ]; }

"$relay" --listen 127.0.0.1:0 --db "$work/links.db" --access-log "$work/access.log" \
  --pid-file "$work/relay.pid" >"$work/relay.out" 2>"$work/relay.err" &
relay_pid=$!
wait_for 20 grep_file "listening on" "$work/relay.out" || { cat "$work/relay.err" >&2; exit 1; }
port=$(sed -n 's/.*listening on 127.0.0.1:\([0-9]*\),.*/\1/p' "$work/relay.out")
[ "$(cat "$work/relay.pid")" = "$relay_pid" ] || fail "the pid file does not name the relay"
get() { curl -s -o /dev/null "http://127.0.0.1:$port$1"; }

# The stanza with its paths in the test's folder; "systemd" tells whether
# the test's stand-in for /run/systemd/system is there.
mkdir -p "$work/bin"
cat >"$work/bin/systemctl" <<STUB
#!/bin/sh
echo "\$*" >>"$work/systemctl.calls"
exit 1
STUB
chmod +x "$work/bin/systemctl"
sed -e "s|/var/log/tessaro-relay/access.log|$work/access.log|" -e "s|/run/tessaro-relay.pid|$work/relay.pid|g" \
  -e "s|/run/systemd/system|$work/systemd|" "$stanza" >"$work/logrotate.conf"
grep -q "$work/relay.pid" "$work/logrotate.conf" || fail "the stanza names no pid file"
rotate() { PATH="$work/bin:$PATH" logrotate -f -s "$work/state" "$work/logrotate.conf"; }

for round in 1 2; do
  [ "$round" = 1 ] || mkdir "$work/systemd"
  get "/before-$round"
  wait_for 10 grep_file "/before-$round" "$work/access.log" || fail "round $round: no line before the rotation"
  reloads=$(grep -c "reloaded access log" "$work/relay.err" || true)
  rotate || fail "round $round: logrotate exited $?"
  [ -s "$work/state" ] || fail "round $round: no state file"
  wait_for 10 reloaded_since "$reloads" ||
    fail "round $round: the relay did not say it reopened the log"
  get "/after-$round"
  wait_for 10 grep_file "/after-$round" "$work/access.log" || fail "round $round: no line in the new log"
  grep_file "/before-$round" "$work/access.log.1" || fail "round $round: the old lines are not in access.log.1"
  ! grep_file "/after-$round" "$work/access.log.1" || fail "round $round: a new line went into access.log.1"
done
grep -qx "kill --kill-whom=main --signal=HUP tessaro-relay.service" "$work/systemctl.calls" ||
  fail "with systemd, systemctl kill was not asked: $(cat "$work/systemctl.calls" 2>/dev/null)"
[ "$(wc -l <"$work/systemctl.calls")" = 1 ] || fail "systemctl was asked without systemd"
# The first round's file, compressed a round later (delaycompress).
[ -s "$work/access.log.2.gz" ] || fail "no compressed access.log.2.gz: $(ls "$work")"

# A pid file left behind that names another process sends it nothing.
kill "$relay_pid"
wait "$relay_pid" || true
relay_pid=
[ ! -e "$work/relay.pid" ] || fail "the relay left its pid file"
sleep 300 &
bystander=$!
echo "$bystander" >"$work/relay.pid"
echo "line" >"$work/access.log"
rotate || fail "logrotate with a stale pid file exited $?"
kill -0 "$bystander" 2>/dev/null || fail "the stale pid file's process was signalled"
kill "$bystander"

finish
