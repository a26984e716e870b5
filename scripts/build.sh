#!/bin/sh
# Configures and builds the whole tree in ./build (incremental on later runs).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)
# Debug information as line tables only: backtraces and test failures still
# name file and line, and the build takes about a fifth less time (configure
# by hand with -g for a debugger's view of locals).
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DORVATH_UNITY_BUILD=ON
cmake --build "$root/build" -j "$jobs"
