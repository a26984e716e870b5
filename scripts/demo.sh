#!/bin/sh
# Installs what is needed, builds, and runs the main job on a sample.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
echo "Built:"
ls -1 "$root/build/lib" "$root/build/bin" 2>/dev/null | sed 's/^/  /'
