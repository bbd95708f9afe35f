# Sourced by the shell tests of this folder: a scratch folder removed at
# the end, and failures counted rather than stopping at the first.
set -uo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# The last line of a test: its summary when nothing failed, and its status.
finish() {
  [[ $failures -eq 0 ]] && echo "$1"
  exit $((failures > 0))
}
