#!/usr/bin/env bash
# Every script answers --help with its header and status 0 before it builds
# or installs anything, and stops with its usage and status 2 on an argument
# it does not know; the issue's reference (magazine/5drinks/scripts.md)
# shows each usage line as it is. The timeout only keeps a script that would start work
# (a fuzzer reading "--help" as a corpus) from hanging the test.
#
#   scripts_test.sh SOURCE_DIR
source "$(dirname "$0")/test_lib.sh"
root=$1

for script in "$root"/scripts/*; do
  name=$(basename "$script")
  [[ $name == lib.sh ]] && continue
  for help in --help -h; do
    out=$(timeout 10 "$script" "$help" 2>&1)
    status=$?
    [[ $status -eq 0 ]] || fail "$name $help: status $status"
    grep -q "scripts/$name\b" <<<"$out" || fail "$name $help: no usage line in: $out"
  done
  # The issue's reference shows the usage as --help gives it.
  usage=$(grep -m1 "^  scripts/$name\b" <<<"$out" | sed 's/^  //')
  grep -qxF "$usage" "$root/magazine/5drinks/scripts.md" ||
    fail "magazine/5drinks/scripts.md does not show the usage \"$usage\""
  out=$(timeout 10 "$script" --no-such-option 2>&1 >/dev/null)
  status=$?
  [[ $status -eq 2 ]] || fail "$name --no-such-option: status $status"
  grep -q "^usage: scripts/$name\b" <<<"$out" || fail "$name --no-such-option: said: $out"
done

# Options that need a value, given none.
for args in "soak --seed" "soak --seed x" "soak-window --seed" \
  "build-magazine --tools" "build-magazine --out" "build-web --title" \
  "fuzz 12s"; do
  read -ra words <<<"$args"
  out=$(timeout 10 "$root/scripts/${words[0]}" "${words[@]:1}" 2>&1 >/dev/null)
  status=$?
  [[ $status -eq 2 ]] || fail "$args: status $status"
  grep -q "^usage: scripts/${words[0]}\b" <<<"$out" || fail "$args: said: $out"
done

finish "every script answers --help and refuses bad arguments"
