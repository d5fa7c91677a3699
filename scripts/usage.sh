# Sourced by the scripts: "--help" or "-h" as the first argument prints the
# script's opening comment (its usage) and exits 0.
#   . "$(dirname "$0")/usage.sh" "$@"
print_usage() {
  sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"
}
case "${1:-}" in
  -h|--help) print_usage; exit 0 ;;
esac
