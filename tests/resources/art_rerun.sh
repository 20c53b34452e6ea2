#!/usr/bin/env bash
# The embedded pictures are what tools/artgen draws: reruns the generator into a fresh folder
# and compares every file byte for byte with resources/. After a change of the art on purpose,
# re-record with: build/tools/artgen/cinder-artgen resources
set -euo pipefail
generator=$1 resources=$2 out=$3
rm -rf "$out" && mkdir -p "$out"
"$generator" "$out"
count=0
for f in "$resources"/*.jpg "$resources"/*.png; do
    name=$(basename "$f")
    cmp -s "$f" "$out/$name" || { echo "differs from the generator's output: $name"; exit 1; }
    count=$((count + 1))
done
made=$(ls "$out" | wc -l)
[ "$count" -eq 23 ] && [ "$made" -eq 23 ] || { echo "expected 23 pictures, resources/ has $count, the generator made $made"; exit 1; }
echo "23 pictures match the generator"
