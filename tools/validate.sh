#!/usr/bin/env bash
# Runs the two standard VST3 validators on a bundle: pluginval at strictness 10 with its editor
# tests (under a private Xvfb + openbox display), then the VST3 SDK's validator, standard and
# extended. Each run gets an empty home and a clean environment, a time limit, and its whole log.
#
# Usage: bash tools/validate.sh BUNDLE [VALIDATORS_DIR]
#   VALIDATORS_DIR (or $CINDERHOLLOW_VALIDATORS) holds the prebuilt `pluginval` and `validator`.
#   Logs go to build/validation/ (or $CINDERHOLLOW_VALIDATION_LOGS).
#   $CINDERHOLLOW_VALIDATE_RUN_LIMIT (seconds) can only lower the per-run limit; it is for tests.
# Exit: 0 when every run passed with no warning line; 1 on any failure, warning line, crash or
# run over its limit; 2 when the bundle or the validators are not at hand (nothing was run).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

run_limit=300   # seconds for one run; a run over it is killed and fails
total_limit=600 # seconds for the whole script, display start included
pluginval_idle_ms=120000 # pluginval's own limit on a test that prints nothing (30 s by default,
                         # too tight for a loaded shared machine; still well inside run_limit)

usage() { echo "validate.sh: $1" >&2; exit 2; }

[ $# -ge 1 ] && [ $# -le 2 ] || usage "usage: bash tools/validate.sh BUNDLE [VALIDATORS_DIR]"
bundle="$1"
[ -d "$bundle" ] || usage "no VST3 bundle at '$bundle'"
bundle=$(cd "$bundle" && pwd)

# The validators' folder: the argument, else $CINDERHOLLOW_VALIDATORS; the first that holds both.
validators=""
for candidate in "${2:-}" "${CINDERHOLLOW_VALIDATORS:-}"; do
    if [ -n "$candidate" ] && [ -x "$candidate/pluginval" ] && [ -x "$candidate/validator" ]; then
        validators=$(cd "$candidate" && pwd); break
    fi
done
[ -n "$validators" ] || usage "no folder with pluginval and validator (argument: '${2:-}', \
CINDERHOLLOW_VALIDATORS: '${CINDERHOLLOW_VALIDATORS:-}'): nothing was validated"

if [ -n "${CINDERHOLLOW_VALIDATE_RUN_LIMIT:-}" ]; then
    [[ "$CINDERHOLLOW_VALIDATE_RUN_LIMIT" =~ ^[1-9][0-9]*$ ]] ||
        usage "CINDERHOLLOW_VALIDATE_RUN_LIMIT must be a whole number of seconds"
    [ "$CINDERHOLLOW_VALIDATE_RUN_LIMIT" -lt $run_limit ] && run_limit=$CINDERHOLLOW_VALIDATE_RUN_LIMIT
fi

logs="${CINDERHOLLOW_VALIDATION_LOGS:-$root/build/validation}"
mkdir -p "$logs" || usage "cannot create the log folder '$logs'"
logs=$(cd "$logs" && pwd)
rm -f "$logs"/pluginval.log "$logs"/validator.log "$logs"/validator-extended.log \
      "$logs"/xvfb.log "$logs"/openbox.log

tmp=$(mktemp -d) || usage "cannot create a temporary folder"
xvfb_pid="" openbox_pid="" tool_pid=""

stop() { # pid: TERM, then KILL if it is still there after 5 s
    local pid="$1" i
    [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || return 0
    kill -TERM "$pid" 2>/dev/null
    for i in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    return 0
}
cleanup() { stop "$tool_pid"; stop "$openbox_pid"; stop "$xvfb_pid"; rm -rf "$tmp"; }
trap cleanup EXIT
trap 'exit 130' INT TERM

# A private display: Xvfb picks a free display number itself (other jobs on the machine may hold
# some) and admits only clients holding this run's cookie; openbox manages its windows, since
# JUCE's windows fail on a bare X server. -noreset: by default the server resets when its last
# client leaves, and a client that connects during that reset (openbox after the readiness probe
# on a loaded machine) is refused.
display=""
display_error=""
start_display() {
    command -v Xvfb > /dev/null && command -v openbox > /dev/null && command -v xauth > /dev/null &&
        command -v xprop > /dev/null || { display_error="Xvfb, openbox, xauth or xprop is not installed"; return 1; }
    local auth="$tmp/xauthority" cookie i number
    cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
    # The server reads every cookie in its file whatever display it names; clients match the number.
    xauth -q -f "$auth" add :0 MIT-MAGIC-COOKIE-1 "$cookie" 2>> "$logs/xvfb.log"
    : > "$tmp/display-number"
    Xvfb -displayfd 3 -auth "$auth" -noreset -screen 0 1920x1080x24 -nolisten tcp \
        3> "$tmp/display-number" > "$logs/xvfb.log" 2>&1 < /dev/null &
    xvfb_pid=$!
    for i in $(seq 200); do
        [ -s "$tmp/display-number" ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    number=$(tr -dc 0-9 < "$tmp/display-number")
    [ -n "$number" ] || { display_error="Xvfb did not start (see xvfb.log)"; return 1; }
    display=":$number"
    xauth -q -f "$auth" add "$display" MIT-MAGIC-COOKIE-1 "$cookie" 2>> "$logs/xvfb.log"
    env -i PATH="$PATH" HOME="$tmp/home-openbox" XDG_CONFIG_HOME="$tmp/home-openbox/.config" \
        DISPLAY="$display" XAUTHORITY="$auth" openbox > "$logs/openbox.log" 2>&1 < /dev/null &
    openbox_pid=$!
    for i in $(seq 200); do
        XAUTHORITY="$auth" xprop -display "$display" -root _NET_SUPPORTING_WM_CHECK 2>/dev/null |
            grep -q 'window id' && return 0
        kill -0 "$openbox_pid" 2>/dev/null || break
        sleep 0.1
    done
    display_error="openbox did not start on $display (see openbox.log)"
    return 1
}

# Runs one tool with an empty home and only the variables it needs (pluginval reads options such
# as SKIP_GUI_TESTS from the environment, so nothing of the caller's may leak in), under the time
# limit. Sets run_rc, run_seconds and run_timed_out.
run_tool() { # name, log, command...
    local name="$1" log="$2"; shift 2
    local home="$tmp/home-$name" limit=$run_limit left start
    left=$((total_limit - SECONDS))
    [ $left -lt $limit ] && limit=$left
    run_rc=1 run_seconds=0 run_timed_out=0
    if [ $limit -le 0 ]; then run_timed_out=1; echo "not run: the $total_limit s budget is spent" > "$log"; return; fi
    mkdir -p "$home/.config" "$home/.cache" "$home/.local/share" "$home/work"
    start=$SECONDS
    local display_env=()
    [ -n "$display" ] && display_env=(DISPLAY="$display" XAUTHORITY="$tmp/xauthority")
    (cd "$home/work" && ulimit -c 0 && exec env -i PATH="$PATH" LANG=C.UTF-8 HOME="$home" \
        XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" XDG_DATA_HOME="$home/.local/share" \
        "${display_env[@]}" "$@") > "$log" 2>&1 < /dev/null &
    tool_pid=$!
    while kill -0 "$tool_pid" 2>/dev/null; do
        if [ $((SECONDS - start)) -ge $limit ]; then
            run_timed_out=1
            echo "*** killed by validate.sh after its ${limit} s limit" >> "$log"
            stop "$tool_pid"
            break
        fi
        sleep 0.2
    done
    wait "$tool_pid" 2>/dev/null
    run_rc=$?
    tool_pid=""
    run_seconds=$((SECONDS - start))
}

count() { grep -cE "$@" || true; }
max() { [ "$1" -ge "$2" ] && echo "$1" || echo "$2"; }

status=0
report() { # tool, mode, failures, warnings, log, note, pattern of the lines to show on failure
    local tool="$1" mode="$2" failures="$3" warnings="$4" log="$5" note="$6" pattern="$7" verdict=passed
    if [ "$failures" -gt 0 ] || [ "$warnings" -gt 0 ]; then verdict=FAILED; status=1; fi
    printf '%-9s  %-34s  %-6s  %d failure(s), %d warning(s)  %s\n' \
        "$tool" "$mode" "$verdict" "$failures" "$warnings" "$note"
    if [ $verdict = FAILED ]; then grep -iE "$pattern" "$log" | head -n 8 | sed 's/^/    /'; fi
}

# The exit of a run: a signal (bash gives 128 + its number), an overrun, or the tool's own code.
run_note() { # tool's log
    if [ $run_timed_out -eq 1 ]; then echo "timed out after ${run_seconds} s"
    elif [ $run_rc -gt 128 ] && [ $run_rc -le 192 ]; then echo "crashed (signal $((run_rc - 128))) after ${run_seconds} s"
    elif grep -q 'VALIDATION CRASHED' "$1"; then echo "crashed after ${run_seconds} s"
    else echo "exit $run_rc, ${run_seconds} s"; fi
}

# pluginval: a failed test prints "!!! Test N failed" and a closing "FAILED!!  N tests failed";
# its warnings say "WARNING" (or "WARNGING"). Every test group it starts must also complete.
# Its own call of the SDK validator stays off (it prints an INFO line): the validator runs below
# on its own, with its own log. No pluginval test is skipped on this machine.
log="$logs/pluginval.log"
if start_display; then
    run_tool pluginval "$log" "$validators/pluginval" --strictness-level 10 --validate-in-process \
        --timeout-ms $pluginval_idle_ms --validate "$bundle"
    failures=$(count '^!!! Test [0-9]+ failed' "$log")
    closing=$(sed -nE 's/^FAILED!! +([0-9]+) tests? failed.*/\1/p' "$log" | tail -n 1)
    failures=$(max "$failures" "${closing:-0}")
    started=$(count '^Starting tests in: ' "$log")
    completed=$(count '^Completed tests in ' "$log")
    if [ "$run_rc" -ne 0 ] || [ "$run_timed_out" -eq 1 ] || [ "$started" -eq 0 ] || [ "$started" -ne "$completed" ]; then
        failures=$(max "$failures" 1)
    fi
    warnings=$(grep -ciE 'warn' "$log" || true)
    note="$(run_note "$log"), $completed/$started test groups, seed $(sed -nE 's/^Random seed: (.*)/\1/p' "$log" | head -n 1)"
    report pluginval "strictness 10, in process, editor" "$failures" "$warnings" "$log" "$note" \
        '^!!!|FAILED|warn|killed by|crash'
else
    { echo "pluginval: not run: $display_error"
      for f in xvfb openbox; do sed "s/^/$f: /" "$logs/$f.log" 2>/dev/null | tail -n 3; done; } > "$log"
    report pluginval "strictness 10, in process, editor" 1 0 "$log" "not run: $display_error" '.'
fi
stop "$openbox_pid"; openbox_pid=""
stop "$xvfb_pid"; xvfb_pid=""
display=""

# validator: a failed test prints "[Failed]" and "ERROR:" lines and counts itself in the closing
# "Result: P tests passed, F tests failed"; a run without that line did not finish (for example a
# bundle whose library does not load). A warning says "Warning", and a remark ending in "!!!"
# outside an ERROR line is one too.
for mode in standard extended; do
    if [ $mode = standard ]; then log="$logs/validator.log"; args=()
    else log="$logs/validator-extended.log"; args=(-e); fi
    run_tool "validator-$mode" "$log" "$validators/validator" "${args[@]}" "$bundle"
    result=$(sed -nE 's/^Result: ([0-9]+) tests? passed, ([0-9]+) tests? failed.*/\1 \2/p' "$log" | tail -n 1)
    passed=${result% *} failed=${result#* }
    failures=$(max "${failed:-0}" "$(count '^\[Failed\]' "$log")")
    if [ -z "$result" ] || [ "${passed:-0}" -eq 0 ] || [ "$run_rc" -ne 0 ] || [ "$run_timed_out" -eq 1 ] ||
       grep -qE '^ERROR|^Error:|ERROR:' "$log"; then
        failures=$(max "$failures" 1)
    fi
    warnings=$(grep -iE 'warn|!!!' "$log" | grep -vcE 'ERROR' || true)
    note="$(run_note "$log"), ${passed:-0} tests passed"
    report validator "$mode$([ $mode = extended ] && echo ' (-e)')" "$failures" "$warnings" "$log" "$note" \
        '\[Failed\]|ERROR|Error:|warn|!!!|killed by|Invalid|failed\.|cannot'
done

if [ $status -eq 0 ]; then verdict=PASSED; else verdict=FAILED; fi
echo "VALIDATION $verdict in $SECONDS s (validators in $validators, logs in $logs)"
exit $status
