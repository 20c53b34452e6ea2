#!/usr/bin/env bash
# The command-line host as a user runs it: describe, render with parameters and state, and the
# error exits for a missing or foreign bundle and a rejected state file (each bounded in time).
set -u
tool="$1"
bundle="$2"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0
check() { # description, expected exit ("0" or "nonzero"), command...
    local what="$1" expect="$2"; shift 2
    timeout 60 "$@" > "$dir/out" 2> "$dir/err" < /dev/null
    local rc=$?
    if [ "$rc" -eq 124 ]; then echo "FAIL: $what: timed out"; failures=$((failures + 1)); return; fi
    if { [ "$expect" = 0 ] && [ $rc -ne 0 ]; } || { [ "$expect" = nonzero ] && [ $rc -eq 0 ]; }; then
        echo "FAIL: $what: exit $rc"; cat "$dir/out" "$dir/err"; failures=$((failures + 1)); return
    fi
    if [ "$expect" = nonzero ] && [ ! -s "$dir/err" ]; then
        echo "FAIL: $what: no error message"; failures=$((failures + 1)); return
    fi
    echo "ok: $what"
}
contains() { # description, text
    if grep -qF -- "$2" "$dir/out"; then echo "ok: $1"; else echo "FAIL: $1: no \"$2\" in"; cat "$dir/out"; failures=$((failures + 1)); fi
}

[ -d "$bundle" ] || { echo "FAIL: no bundle at $bundle"; exit 1; }

check "describe" 0 "$tool" describe "$bundle"
contains "product name" "name: CinderHollow"
contains "vendor" "vendor: Moxenbrook"
contains "the empty mission first" "  0: New Mission (no targets)"
contains "the built-in missions" "  15: Sub Guard"
contains "sixteen programs" "programs: 16, current 0"

check "generate a tone" 0 "$tool" generate "$dir/in.wav" --seconds 0.5 --rate 44100 --channels 1
check "render with a parameter and save the state" 0 \
    "$tool" render "$bundle" "$dir/in.wav" "$dir/out.wav" --block 100 --set bypass=On --save-state "$dir/state.vstpreset"
contains "render reports the length" "22050 samples"
check "load the saved state" 0 "$tool" describe "$bundle" --load-state "$dir/state.vstpreset"
contains "the state restored the power switch" '"Power": range Off .. On, default Off (0), current On (1), bypass'
contains "every parameter is listed, the wrapper's program last" "parameters: 68"
check "describe through a built-in mission" 0 "$tool" describe "$bundle" --program 1
contains "the program is named" "program 1: FATBIT"
contains "the program is current" "programs: 16, current 1"
contains "the mission's type" '"Type": range Warm .. Quake, default Warm (0), current Crush'
check "render through a built-in mission" 0 "$tool" render "$bundle" "$dir/in.wav" "$dir/fatbit.wav" --program 1
contains "render reports the length" "22050 samples"

echo "not a preset" > "$dir/bad.vstpreset"
check "a rejected state file" nonzero "$tool" describe "$bundle" --load-state "$dir/bad.vstpreset"
check "a missing state file" nonzero "$tool" describe "$bundle" --load-state "$dir/none.vstpreset"
check "a missing bundle" nonzero "$tool" describe "$dir/none.vst3"
check "a WAV file as bundle" nonzero "$tool" describe "$dir/in.wav"
mkdir -p "$dir/empty.vst3"
check "an empty bundle" nonzero "$tool" describe "$dir/empty.vst3"
cp "$dir/in.wav" "$dir/fake.vst3"
check "a WAV file named .vst3" nonzero "$tool" describe "$dir/fake.vst3"
check "an unknown parameter" nonzero "$tool" describe "$bundle" --set nosuchparameter=1
check "a program beyond the list" nonzero "$tool" describe "$bundle" --program 16
check "block size 0" nonzero "$tool" render "$bundle" "$dir/in.wav" "$dir/x.wav" --block 0
check "a missing input file" nonzero "$tool" render "$bundle" "$dir/none.wav" "$dir/x.wav"
check "no command" nonzero "$tool"

[ $failures -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "PASS"
