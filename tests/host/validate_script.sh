#!/usr/bin/env bash
# Tests tools/validate.sh itself. With stand-in validators that print what the real ones print, it
# checks each verdict: a clean pass, warnings, failures, a crash, a hang killed at its limit, a
# run that quits half way, and exit 2 without the tools. With the real validators it checks that
# a bundle whose library is missing fails all three runs.
# Usage: validate_script.sh SCRIPT stand-ins | validate_script.sh SCRIPT broken-bundle BUNDLE VALIDATORS
set -u
unset CINDERHOLLOW_VALIDATORS CINDERHOLLOW_VALIDATE_RUN_LIMIT
script="$1" what="$2"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

validate() { # expected exit, arguments...: runs the script, output in $dir/out
    local expect="$1"; shift
    CINDERHOLLOW_VALIDATION_LOGS="$dir/logs" timeout 120 bash "$script" "$@" > "$dir/out" 2>&1 < /dev/null
    local rc=$?
    [ $rc -eq "$expect" ] || { fail "exit $rc, not $expect, for: $*"; cat "$dir/out"; return 1; }
}

if [ "$what" = broken-bundle ]; then
    bundle="$3" validators="$4"
    cp -r "$bundle" "$dir/CinderHollow.vst3"
    rm "$dir"/CinderHollow.vst3/Contents/*/*.so
    if validate 1 "$dir/CinderHollow.vst3" "$validators"; then
        [ "$(grep -c '  FAILED  ' "$dir/out")" -eq 3 ] || { fail "not every run failed"; cat "$dir/out"; }
    fi
    [ $failures -eq 0 ] || exit 1
    echo "PASS"; exit 0
fi

# Stand-ins: each reads its behaviour from <name>.mode beside it; pluginval notes what it saw in
# seen and keeps a copy of its display's cookie.
fakes="$dir/fakes"
mkdir -p "$fakes"
cat > "$fakes/pluginval" <<'EOF'
#!/usr/bin/env bash
here=$(dirname "$0")
{ echo "home=$HOME"; echo "skip_gui=${SKIP_GUI_TESTS:-unset}"; echo "display=${DISPLAY:-}"
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && echo "window manager"
  XAUTHORITY=/dev/null xdpyinfo > /dev/null 2>&1 && echo "open to clients without the cookie"
  cp "$XAUTHORITY" "$here/xauthority"
  touch "$HOME/settings"; } > "$here/seen"
echo "Random seed: 0x1"
echo "Starting tests in: pluginval / Open plugin (cold)..."
case "$(cat "$here/pluginval.mode")" in
    warn) echo "!!! WARNING: Illegal allocation of 8 bytes" ;;
    fail) echo "!!! Test 1 failed: state not restored"; echo "FAILED!!  1 test failed, out of a total of 2"
          echo "*** FAILED"; exit 1 ;;
    crash) kill -SEGV $$ ;;
    hang) echo $$ > "$here/pid"; exec sleep 600 ;;
    quit) exit 0 ;;
esac
echo "Completed tests in pluginval / Open plugin (cold)"
EOF
cat > "$fakes/validator" <<'EOF'
#!/usr/bin/env bash
echo "[Scan Buses]"
case "$(cat "$(dirname "$0")/validator.mode")" in
    warn) echo "Info:  Warning: No bypass parameter found. Is this intended ?"; echo "[Succeeded]"
          echo "Result: 2 tests passed, 0 tests failed" ;;
    fail) echo "ERROR: bus arrangement"; echo "[Failed]"; echo "Result: 1 tests passed, 1 tests failed"; exit 255 ;;
    *) echo "[Succeeded]"; echo "Result: 2 tests passed, 0 tests failed" ;;
esac
EOF
chmod +x "$fakes/pluginval" "$fakes/validator"
bundle="$dir/Fake.vst3"
mkdir -p "$bundle"

# pluginval mode, validator mode, expected exit, a line the output must hold
cases=(
    "pass  pass 0 VALIDATION PASSED"
    "warn  pass 1 pluginval  strictness 10, in process, editor   FAILED  0 failure(s), 1 warning(s)"
    "fail  pass 1 pluginval  strictness 10, in process, editor   FAILED  1 failure(s)"
    "crash pass 1 crashed (signal 11)"
    "hang  pass 1 timed out after"
    "quit  pass 1 0/1 test groups"
    "pass  fail 1 validator  standard                            FAILED  1 failure(s), 0 warning(s)"
    "pass  warn 1 validator  extended (-e)                       FAILED  0 failure(s), 1 warning(s)"
)
for entry in "${cases[@]}"; do
    read -r pluginval_mode validator_mode expect line <<<"$entry"
    echo "$pluginval_mode" > "$fakes/pluginval.mode"
    echo "$validator_mode" > "$fakes/validator.mode"
    rm -f "$fakes/seen" "$fakes/pid"
    # Options that pluginval reads from the environment must not reach it.
    SKIP_GUI_TESTS=1 CINDERHOLLOW_VALIDATE_RUN_LIMIT=2 validate "$expect" "$bundle" "$fakes" || continue
    grep -qF -- "$line" "$dir/out" || { fail "$pluginval_mode/$validator_mode: no \"$line\" in"; cat "$dir/out"; }
    [ "$expect" -eq 0 ] || grep -q '^VALIDATION FAILED' "$dir/out" || fail "$pluginval_mode/$validator_mode: no closing FAILED"
    case "$pluginval_mode/$validator_mode" in
    hang/*) # the hung run was killed, not left behind
        if [ -s "$fakes/pid" ]; then kill -0 "$(cat "$fakes/pid")" 2>/dev/null && fail "the hung run is still alive"
        else fail "the hang stand-in did not run"; fi ;;
    pass/pass) # a private home (gone afterwards), no leaked options, a display with a window
               # manager that is gone afterwards, and the whole log kept
        seen_home=$(sed -n 's/^home=//p' "$fakes/seen")
        seen_display=$(sed -n 's/^display=//p' "$fakes/seen")
        [ -n "$seen_home" ] && [ "$seen_home" != "$HOME" ] && [ ! -e "$seen_home" ] ||
            fail "home '$seen_home' is not private or not removed"
        grep -qx 'skip_gui=unset' "$fakes/seen" || fail "SKIP_GUI_TESTS reached pluginval"
        grep -qx 'window manager' "$fakes/seen" || fail "pluginval had no display with a window manager"
        ! grep -q 'open to' "$fakes/seen" || fail "the display admits clients without its cookie"
        # With its cookie (a later server on the same number would refuse it).
        [ -n "$seen_display" ] && ! XAUTHORITY="$fakes/xauthority" xdpyinfo -display "$seen_display" > /dev/null 2>&1 ||
            fail "display '$seen_display' is still there"
        grep -q '^Random seed: 0x1' "$dir/logs/pluginval.log" || fail "pluginval's log is not kept" ;;
    esac
done

# Without both tools it says so in one line and exits 2.
validate 2 "$bundle" "$dir/none" && [ "$(wc -l < "$dir/out")" -eq 1 ] || fail "missing folder: not one line"
rm "$fakes/validator"
validate 2 "$bundle" "$fakes" && grep -q 'nothing was validated' "$dir/out" || fail "folder without validator"

[ $failures -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "PASS"
