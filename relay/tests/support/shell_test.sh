# What the relay's shell tests share, sourced after `set -euo pipefail`:
#   . "$(dirname "$0")/../support/shell_test.sh" NAME
# gives $work (a private folder, removed at the end with the relay the
# test started as $relay_pid), fail (counts a failed check and goes on),
# wait_for (a condition, bounded in seconds) and finish (the verdict).
test_name=$1
work=$(mktemp -d "/tmp/tessaro-$test_name.XXXXXX")
chmod 755 "$work"
relay_pid=
cleanup() {
  [ -z "$relay_pid" ] || kill "$relay_pid" 2>/dev/null || true
  [ -z "$relay_pid" ] || wait "$relay_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }
# wait_for SECONDS COMMAND...: true once COMMAND succeeds, false after SECONDS.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}
finish() {
  if [ "$failures" -gt 0 ]; then
    echo "$test_name: $failures failed" >&2
    exit 1
  fi
  echo "$test_name: all passed"
}
