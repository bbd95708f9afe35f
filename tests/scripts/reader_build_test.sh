#!/usr/bin/env bash
# The reader preset (scripts/reader, the package) configures without
# GoogleTest and Google Benchmark, and its build holds the reader, every
# tool and the issue, and no test or benchmark.
#
#   reader_build_test.sh SOURCE_DIR
source "$(dirname "$0")/test_lib.sh"
root=$1

cd "$root" || exit 1
if ! cmake --preset reader -B "$work/build" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >"$work/log" 2>&1; then
  cat "$work/log"
  exit 1
fi
targets=$(ninja -C "$work/build" -t targets all | sed -n 's/: .*//p')
outputs=$(grep -v '^CMakeFiles/\|^build.ninja\|^cmake_' <<<"$targets")
for wanted in bin/tessel bin/tbm bin/tyar bin/tycfg bin/tyset bin/typreview \
  bin/tyissue magazine/tessel.tya \
  packaging/tessel.png packaging/man/tessel.1.gz; do
  grep -qxF "$wanted" <<<"$outputs" || fail "$wanted is not built"
done
unwanted=$(grep -E '(^|/)(tests|bench)/|_test$|_bench$|gtest|benchmark' <<<"$outputs")
[[ -z $unwanted ]] || fail "tests or benchmarks built: $(head -5 <<<"$unwanted")"

finish "the reader preset builds the reader, the tools and the issue only"
