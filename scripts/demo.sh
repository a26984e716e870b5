#!/bin/sh
# Installs what is needed, builds, and heals the sample mesh: the healed file
# appears in build/demo/, the report is printed.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
mkdir -p "$root/build/demo"
cp "$root/samples/mug.stl" "$root/build/demo/mug.stl"
"$root/build/bin/Orvath" --resolution 100 "$root/build/demo/mug.stl"
echo "Healed file:"
ls -1 "$root"/build/demo/mug_heal_*.stl
