#!/usr/bin/env bash
# check_extremes.sh TYCFG DIR: tycfg check passes on every DIR/*/tessel.tya,
# or, where the folder has a check-fails-with file, fails naming its text.
set -euo pipefail
tycfg=$1
status=0
for dir in "$2"/*/; do
  name=$(basename "$dir")
  if out=$("$tycfg" check "$dir/tessel.tya" 2>&1); then
    if [[ -f $dir/check-fails-with ]]; then
      echo "$name: tycfg check passed, but should refuse $(cat "$dir/check-fails-with")"
      status=1
    fi
  elif [[ -f $dir/check-fails-with ]] &&
    grep -qF -- "$(cat "$dir/check-fails-with")" <<<"$out" &&
    [[ $(grep -c 'error' <<<"$out") -eq 1 ]]; then
    :
  else
    echo "$name: tycfg check failed:"
    echo "$out"
    status=1
  fi
done
exit $status
