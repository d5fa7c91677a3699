# Sourced by the scripts: "--help" or "-h" as the first argument prints the
# script's opening comment (its usage) and exits 0.
#   . "$(dirname "$0")/usage.sh" "$@"
print_usage() {
  sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"
}
case "${1:-}" in
  -h|--help) print_usage; exit 0 ;;
esac

# For a script that takes no arguments: any is a mistake, status 2.
#   takes_no_arguments "$@"
takes_no_arguments() {
  if [ "$#" -gt 0 ]; then
    echo "$(basename "$0"): unknown argument \"$1\" (it takes none; see --help)" >&2
    exit 2
  fi
}
