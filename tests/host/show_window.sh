#!/usr/bin/env bash
# The built bundle's editor opened by the host tool's `show` as a music host opens it, on the
# fixture's display (Xvfb with openbox), driven with xdotool as a user would: the window at its
# size with the lit screen in a screenshot; a width set by resizing the window comes back when it
# is opened again; two instances open at once close in either order without a crash and leave
# one well-formed settings file; the first opening's demo starts on the tone. The settings live in
# a home folder of the test's own.
set -uo pipefail
host=$1 bundle=$2 out=$3
dir=${CINDER_XDISPLAY_DIR:?the display fixture sets CINDER_XDISPLAY_DIR}
export DISPLAY=$(cat "$dir/display") XAUTHORITY="$dir/xauthority"
rm -rf "$out" && mkdir -p "$out/home"
settings="$out/home/.config/Moxenbrook/CinderHollow.settings"
pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

# Starts `show` (closing itself after 60 s at the latest); sets $pid and $win.
open_editor() {
    HOME="$out/home" "$host" show "$bundle" --seconds 60 > "$out/show-$1.log" 2>&1 &
    pid=$!
    pids+=("$pid")
    # A search stops at an X error when another window goes away while it looks (the instance
    # closed before this one): ask again until the window shows, 30 s at the most.
    win=
    for _ in $(seq 150); do
        win=$(timeout 5 xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1)
        [ -n "$win" ] && break
        sleep 0.2
    done
    [ -n "$win" ] || fail "no window of show $1: $(cat "$out/show-$1.log")"
}
# Closes the window as a user does (Alt+F4 through the window manager) and checks a clean exit.
close_editor() {
    local pid=$1 win=$2 name=$3
    # On a loaded machine the window manager can still be activating the window when the keys
    # arrive, and drops them: press again once after 10 s, as a user would, and wait 30 s in all.
    local tries
    for tries in 1 2; do
        xdotool windowactivate --sync "$win" key --clearmodifiers alt+F4
        for _ in $(seq $((tries == 1 ? 100 : 200))); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -0 "$pid" 2>/dev/null || break
        echo "show $name still open 10 s after Alt+F4: pressing it again"
    done
    kill -0 "$pid" 2>/dev/null && fail "show $name did not close with its window"
    wait "$pid"; local rc=$?
    [ $rc -eq 0 ] || fail "show $name exited $rc: $(cat "$out/show-$name.log")"
}
size_of() { xdotool getwindowgeometry "$1" | awk '/Geometry/ { print $2 }'; }
uiw() { sed -n 's/.*name="uiW" val="\([0-9]*\)".*/\1/p' "$settings"; }
marker="$out/home/.config/Moxenbrook/CinderHollow.tutorial"
# The settings folder holds exactly one settings file (beside the first-run marker), XML with a
# PROPERTIES root.
well_formed() {
    local files
    files=$(find "$(dirname "$settings")" -type f ! -name CinderHollow.tutorial | wc -l)
    [ "$files" -eq 1 ] || fail "$files files in the settings folder: $(ls -A "$(dirname "$settings")")"
    python3 -c 'import sys, xml.etree.ElementTree as t; sys.exit(t.parse(sys.argv[1]).getroot().tag != "PROPERTIES")' "$settings" ||
        fail "settings file is not well-formed: $(cat "$settings")"
}

# 1. First opening on a display whose user area is 1000 high: 1050 x 700, the screen lit amber.
open_editor first
sleep 1.5
[ "$(size_of "$win")" = 1050x700 ] || fail "first window is $(size_of "$win"), not 1050x700"
import -window "$win" "$out/first.png"
python3 - "$out/first.png" <<'EOF' || fail "screenshot check"
import subprocess, sys
ppm = subprocess.run(["convert", sys.argv[1], "ppm:-"], capture_output=True, check=True).stdout
# P6 header: magic, width, height, maximum, then packed RGB.
fields, pos = [], 0
while len(fields) < 4:
    while ppm[pos:pos + 1].isspace(): pos += 1
    end = pos
    while not ppm[end:end + 1].isspace(): end += 1
    fields.append(ppm[pos:end]); pos = end
w, h = int(fields[1]), int(fields[2])
data = ppm[pos + 1:]
if (w, h) != (1050, 700): sys.exit(f"screenshot is {w}x{h}")
k = w / 870.0
def pixels(x0, y0, x1, y1):
    for y in range(int(y0), int(y1), 2):
        row = y * w * 3
        for x in range(int(x0), int(x1), 2):
            i = row + x * 3
            yield data[i], data[i + 1], data[i + 2]
# The screen's area on the 870-unit design: (37.5, 42.5, 645, 495).
lit = amber = 0
for r, g, b in pixels(37.5 * k + 2, 42.5 * k + 2, 682.5 * k - 2, 537.5 * k - 2):
    if r > 90:
        lit += 1
        amber += r > g > b + 20
print(f"screen: {lit} lit samples, {amber} amber")
if lit < 400 or amber < 0.9 * lit: sys.exit("the screen is not lit amber")
# The case beside the screen is grey metal, not lit.
case = list(pixels(920, 150, 980, 210))
mr = sum(p[0] for p in case) / len(case); mb = sum(p[2] for p in case) / len(case)
print(f"case beside the screen: mean red {mr:.0f}, blue {mb:.0f}")
if abs(mr - mb) > 16 or mr < 20: sys.exit("no grey case beside the screen")
EOF

# A new user's first opening, playing the tone: the demo armed itself and began on the sound,
# which is when it writes the first-run marker.
[ -f "$marker" ] || fail "the first opening's demo did not start on the sound (no first-run marker)"

# 2. Resized by the window manager, closed, opened again: the width comes back.
xdotool windowsize --sync "$win" 1200 800
sleep 0.5
close_editor "$pid" "$win" first
[ "$(uiw)" = 1200 ] || fail "closing stored uiW $(uiw), not 1200"
open_editor second
[ "$(size_of "$win")" = 1200x800 ] || fail "reopened window is $(size_of "$win"), not 1200x800"
close_editor "$pid" "$win" second
well_formed

# 3. Two instances at once, each at its own width, closed in either order: the last one closed
# wrote the file, whole.
for order in ab ba; do
    open_editor "a-$order"; pa=$pid wa=$win
    open_editor "b-$order"; pb=$pid wb=$win
    xdotool windowsize --sync "$wa" 1140 760
    xdotool windowsize --sync "$wb" 960 640
    # Each editor takes its new size on its own message thread, which a loaded machine delays.
    for _ in $(seq 50); do
        [ "$(size_of "$wa")" = 1140x760 ] && [ "$(size_of "$wb")" = 960x640 ] && break
        sleep 0.1
    done
    sleep 2
    if [ $order = ab ]; then
        close_editor "$pa" "$wa" "a-$order"; close_editor "$pb" "$wb" "b-$order"; last=960
    else
        close_editor "$pb" "$wb" "b-$order"; close_editor "$pa" "$wa" "a-$order"; last=1140
    fi
    well_formed
    [ "$(uiw)" = $last ] || fail "order $order left uiW $(uiw), not $last"
done
echo "show window: 1050x700 lit, width restored, two instances closed in either order"
