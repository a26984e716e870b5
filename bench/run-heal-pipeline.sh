#!/bin/sh
# The healing pipeline benchmark: about 100,000 triangles at resolutions 100,
# 200 and 500, and about 1,000,000 triangles at 1000, each in its own process.
# Usage: bench/run-heal-pipeline.sh [build directory, default build]
set -eu
bin="${1:-build}/bin/HealPipelineBench"
[ -x "$bin" ] || { echo "build the benchmarks first: $bin is missing" >&2; exit 1; }
for resolution in 100 200 500; do
    "$bin" --triangles 100000 --resolution "$resolution"
    echo
done
"$bin" --triangles 1000000 --resolution 1000
