#!/bin/sh
# Builds the whole tree with AddressSanitizer and UBSan in ./build-asan and
# runs every test there. JOBS sets the build's parallel jobs (3 by default:
# the instrumented objects are large); the unity build keeps their number
# small. Extra arguments go to ctest; every test is labelled with its program,
# so one program's tests are, e.g.
#   scripts/sanitize.sh -L ui_tests
# (-R matches test names, which are GoogleTest's: -R PolygonHealDialog). A
# filter that matches no test is an error, not a green run of nothing.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-3}
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" \
  -DORVATH_UNITY_BUILD=ON -DORVATH_BUILD_BENCH=OFF -DORVATH_SANITIZE=ON
cmake --build "$root/build-asan" -j "$jobs"
# A finding ends the test with a failure; the stack names file and line.
# An allocation that cannot be had returns null (or throws std::bad_alloc
# from new) as it does without the sanitizer: the programs' own handling of
# it is under test, not stopped by the sanitizer.
ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=0:halt_on_error=1:detect_leaks=0:strict_string_checks=1:allocator_may_return_null=1}
UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export ASAN_OPTIONS UBSAN_OPTIONS
cd "$root/build-asan"
ctest --output-on-failure --no-tests=error -j "$(nproc 2>/dev/null || echo 2)" "$@"
