#!/usr/bin/env bash
# The demonstration as a new user meets it: the built bundle's editor opened by the host tool's
# `show` for the first time (no first-run marker) with a test tone. Screenshots through the whole
# demo show its captions, the ghost cursor over the case and over the screen, and the end screen
# with DONE; a click on DONE with the real X pointer hands the machine back, and the state saved
# when the window closes is the musician's own state from before the demo.
set -uo pipefail
host=$1 bundle=$2 out=$3
rm -rf "$out" && mkdir -p "$out/seen/.config/Moxenbrook" "$out/first" "$out/shots"
source "$(dirname "$0")/show_support.sh"
start_show_script
check="python3 -B $(dirname "$0")/show_demo_check.py"

# 1. The musician's own settings, made and saved in a run that has met the demo: not the defaults,
# so that a demo value left behind on the musician's tree shows (the demo sets the drive, the
# type, the character and follow on a tree of its own).
write_first_run_marker "$out/seen"
HOME="$out/seen" "$host" show "$bundle" --seconds 3 --set drive=20 --set-normalised character=0 \
    --set-normalised source=0.5 --save-state "$out/before.vstpreset" > "$out/show-seen.log" 2>&1 ||
    fail "the run without the demo: $(cat "$out/show-seen.log")"

# 2. The first opening, with that state and the tone: the demo arms itself and starts on the sound.
HOME="$out/first" "$host" show "$bundle" --seconds 100 --load-state "$out/before.vstpreset" \
    --save-state "$out/after.vstpreset" > "$out/show-first.log" 2>&1 &
pid=$!
find_show_window "$pid" "$out/show-first.log"
start=$SECONDS
# The user watches with the pointer off the window (a pointer over the screen would hover buttons).
xdotool mousemove 1550 960

# A shot about every 0.6 s until one shows the end screen (the script's last step, at 53.7 s,
# ends the demo; the end screen shows 0.45 s later), then two more.
n=0 ended=0
while [ $ended -lt 3 ]; do
    [ $((SECONDS - start)) -lt 80 ] || fail "no end screen within 80 s of the window opening"
    shot=$(printf '%s/shots/%03d.png' "$out" $n)
    import -window "$win" -quality 10 "$shot" || fail "screenshot $n"
    n=$((n + 1))
    if [ $ended -gt 0 ] || { [ $((SECONDS - start)) -ge 45 ] && $check end "$shot" > /dev/null; }; then
        ended=$((ended + 1))
    fi
    sleep 0.5
done

# 3. DONE, clicked with the real pointer where the end screen puts it. The machine was handed
# back when the end screen came up; DONE closes it and leaves the machine to the musician.
read -r dx dy < <($check done-pixel "$shot")
[ -n "${dy:-}" ] || fail "no DONE in the last shot"
xdotool windowactivate --sync "$win"
xdotool mousemove --window "$win" "$dx" "$dy" click 1
sleep 1
import -window "$win" -quality 10 "$out/after-done.png" || fail "screenshot after DONE"
close_show_window "$pid" "$win" first "$out/show-first.log"; pid=

[ -f "$out/first/.config/Moxenbrook/CinderHollow.tutorial" ] ||
    fail "the first opening's demo did not start on the sound (no first-run marker)"
$check tour "$out/shots" "$out/after-done.png" || fail "the screenshots of the demo"
# Every parameter and every attribute of the saved state compared, none left out.
$check states "$out/before.vstpreset" "$out/after.vstpreset" || fail "DONE did not hand back the state from before the demo"
rm -rf "$out/shots" # some 80 MB of shots, kept only when a check fails
echo "show: the first opening's demo showed its captions, the cursor over case and screen and the end screen; DONE handed back the state from before"
