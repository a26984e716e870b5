#!/bin/sh
# Runs the program as a user does, on a copy of the sample mesh, and checks
# the healed file, the report and the exit status; then a path that is not
# an STL file must fail with its message and write nothing.
set -eu
program=$1
sample=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"

cp "$sample" "$work/mug.stl"
"$program" --resolution 50 "$work/mug.stl" </dev/null 2>"$work/stderr.txt"
healed=$(ls "$work"/mug_heal_*.stl)
[ "$(echo "$healed" | wc -l)" -eq 1 ] || { echo "expected one healed file, got: $healed"; exit 1; }
size=$(wc -c <"$healed")
count=$(od -An -tu4 -j80 -N4 "$healed" | tr -d ' ')
[ "$size" -eq $((84 + 50 * count)) ] || { echo "healed file is not a whole binary STL"; exit 1; }
[ "$count" -gt 1000 ] || { echo "too few triangles: $count"; exit 1; }
grep -q "処理時間" "$work/stderr.txt" || { echo "no report:"; cat "$work/stderr.txt"; exit 1; }
# Without a terminal nothing is asked and no setting is written.
[ -z "$(find "$work/config" -type f 2>/dev/null)" ] || { echo "settings were written:"; find "$work/config" -type f; exit 1; }

if "$program" "$work/notes.txt" </dev/null 2>"$work/stderr2.txt"; then
    echo "a path that is not an STL file must fail"; exit 1
fi
grep -q "STLファイルをドラッグ＆ドロップしてください" "$work/stderr2.txt" || { cat "$work/stderr2.txt"; exit 1; }
echo "healed $count triangles into $(basename "$healed")"
