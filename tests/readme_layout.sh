#!/usr/bin/env bash
# README's layout against the tree: every path the Layout section names exists, and the section
# names every tracked top-level folder and every folder of dsp/ and tools/.
# Usage: readme_layout.sh SOURCE_DIR
set -uo pipefail
cd "$1" || exit 1
layout=$(sed -n '/^## Layout/,/^## [^L]/p' README.md)
[ -n "$layout" ] || { echo "README has no Layout section"; exit 1; }
folders=$(git ls-files | awk -F/ 'NF > 1 { print $1 } NF > 2 && ($1 == "dsp" || $1 == "tools") { print $1 "/" $2 }' | sort -u)
[ -n "$folders" ] || { echo "no tracked folders: not a git checkout?"; exit 1; }
status=0
# Backticked names shaped like paths: lower-case first part, then /-separated parts.
for name in $(grep -o '`[^`]*`' <<< "$layout" | tr -d '`' | grep -E '^[a-z.]+(/[A-Za-z0-9_.]+)*$' | sort -u); do
    [ -e "$name" ] || { echo "README's layout names $name, which is not in the tree"; status=1; }
done
for folder in $folders; do
    grep -qF "\`$folder" <<< "$layout" || { echo "README's layout leaves out $folder"; status=1; }
done
[ $status -eq 0 ] && echo "README's layout matches the tree"
exit $status
