#!/usr/bin/env bash
# Builds and runs every test: the Release tree (DSP libraries, plug-in, host tool, host tests,
# benchmarks built but not run), the JUCE-free libraries under address and undefined-behaviour
# sanitizers, and the fuzz tree (clang, libFuzzer) whose targets each run for 60 s. Fails on any
# failed, skipped or missing test and on any fuzz finding. Usage: bash tools/run-tests.sh
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
status=0

run_tree() { # name, build dir, cmake options...
    local name="$1" dir="$2"; shift 2
    echo "== $name: configure and build ($dir)"
    if ! cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" > "$dir/configure.log" 2>&1; then
        cat "$dir/configure.log"; echo "FAIL: $name: configure"; status=1; return
    fi
    if ! ninja -C "$dir" -j "$jobs" > "$dir/build.log" 2>&1; then
        tail -n 60 "$dir/build.log"; echo "FAIL: $name: build"; status=1; return
    fi
    echo "== $name: tests"
    local log="$dir/ctest.log"
    ctest --test-dir "$dir" -j "$jobs" --output-on-failure --no-tests=error > "$log" 2>&1
    local rc=$?
    # ctest's summary lines, with its lists of tests that failed or did not run.
    sed -n '/tests passed/,$p' "$log"
    if [ $rc -ne 0 ]; then echo "FAIL: $name: ctest exited with $rc"; tail -n 80 "$log"; status=1; fi
    if ! grep -qE "^[0-9]+% tests passed, 0 tests failed out of [1-9][0-9]*" "$log"; then
        echo "FAIL: $name: no passing test run"; status=1
    fi
    if grep -qE "\*\*\*Skipped|\(Skipped\)|Not Run|\[  SKIPPED \]" "$log"; then
        echo "FAIL: $name: skipped tests"; status=1
    fi
}

run_fuzz() { # build dir: only the fuzz targets, then each for a bounded time
    local dir="$1"
    echo "== Fuzz: configure and build ($dir)"
    if ! cmake -S . -B "$dir" -G Ninja -DCINDERHOLLOW_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++-14 \
            -DCMAKE_C_COMPILER=clang-14 > "$dir/configure.log" 2>&1; then
        cat "$dir/configure.log"; echo "FAIL: Fuzz: configure"; status=1; return
    fi
    if ! ninja -C "$dir" -j "$jobs" cinder_fuzz_targets > "$dir/build.log" 2>&1; then
        tail -n 60 "$dir/build.log"; echo "FAIL: Fuzz: build"; status=1; return
    fi
    echo "== Fuzz: run"
    bash tools/run-fuzz.sh "$dir" 60 || status=1
}

mkdir -p build build-sanitize build-fuzz
run_tree "Release" build -DCINDERHOLLOW_WITH_JUCE=ON -DCINDERHOLLOW_BENCH=ON
run_tree "Sanitizers (JUCE-free libraries)" build-sanitize \
    -DCINDERHOLLOW_WITH_JUCE=OFF -DCINDERHOLLOW_SANITIZE=ON -DCINDERHOLLOW_BENCH=OFF
run_fuzz build-fuzz

if [ $status -eq 0 ]; then echo "ALL TESTS PASSED"; else echo "TESTS FAILED"; fi
exit $status
