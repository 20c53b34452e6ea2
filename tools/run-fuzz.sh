#!/usr/bin/env bash
# Runs every fuzz target of a built fuzz tree (those its fuzz_targets.txt lists) for a bounded time
# each, from the target's committed seed corpus; what a run finds on the way is kept in the tree's
# fuzz-corpus/ for the next run. Fails on any finding: a crash, a failed check of the target, a leak,
# an input taking over 10 s, or over 2 GiB of memory. The input that found it is kept in
# fuzz-findings/ (run the target on that file alone to see it again).
# Usage: bash tools/run-fuzz.sh BUILD_DIR [SECONDS_PER_TARGET]   (default 60)
set -uo pipefail
dir="${1:?usage: run-fuzz.sh BUILD_DIR [SECONDS_PER_TARGET]}"
seconds="${2:-60}"
list="$dir/fuzz_targets.txt"
[ -s "$list" ] || { echo "FAIL: no fuzz targets listed in $list (build the fuzz tree first)"; exit 2; }

status=0
while read -r name binary seeds dict; do
    [ -n "$name" ] || continue
    corpus="$dir/fuzz-corpus/$name"
    findings="$dir/fuzz-findings/$name"
    log="$dir/fuzz-$name.log"
    mkdir -p "$corpus" "$findings"
    args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 -print_final_stats=1
          -artifact_prefix="$findings/")
    [ "$dict" = "-" ] || args+=(-dict="$dict")
    if [ ! -x "$binary" ] || [ ! -d "$seeds" ]; then
        echo "FAIL: fuzz $name: missing $binary or its seeds $seeds"; status=1; continue
    fi
    if "$binary" "${args[@]}" "$corpus" "$seeds" > "$log" 2>&1 < /dev/null; then
        echo "fuzz $name: $(grep -E '^Done [0-9]+ runs' "$log" | tail -n 1), no findings"
    else
        echo "FAIL: fuzz $name found a fault (log $log):"
        grep -E "fuzzer:|ERROR|SUMMARY|Test unit written|^    #[0-9]+ .* in (ravelstrike|RavelStrike|LLVMFuzzer)" "$log" | head -n 30
        status=1
    fi
done < "$list"
exit $status
