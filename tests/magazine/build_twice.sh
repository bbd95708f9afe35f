#!/usr/bin/env bash
# build_twice.sh SOURCE_DIR TOOLS_DIR OUT_DIR: builds the bundled issue into
# OUT_DIR/first and OUT_DIR/second with the given tools, then compares the
# archives, so that an article the typesetter no longer accepts, a section
# tycfg check rejects or a build that is not reproducible fails the tests.
set -euo pipefail
source_dir=$1
tools=$2
out=$3
for run in first second; do
  "$source_dir/scripts/build-magazine" -q --tools "$tools" --out "$out/$run"
done
cmp "$out/first/tessel.tya" "$out/second/tessel.tya"
"$tools/tyar" verify "$out/first/tessel.tya" >/dev/null
