#!/usr/bin/env bash
# The host tool's `show` without a display: a clear message and a non-zero exit, nothing opened.
set -uo pipefail
host=$1 bundle=$2
out=$(env -u DISPLAY "$host" show "$bundle" --seconds 1 2>&1); rc=$?
[ $rc -ne 0 ] || { echo "show without a display exited 0"; exit 1; }
echo "$out" | grep -q "no display" || { echo "no clear message: $out"; exit 1; }
"$host" --help | grep -q "cinder-host show BUNDLE" || { echo "usage does not list show"; exit 1; }
echo "show without a display: exit $rc, \"$out\""
