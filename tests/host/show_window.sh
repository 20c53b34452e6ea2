#!/usr/bin/env bash
# The built bundle's editor opened by the host tool's `show` as a music host opens it, on the
# fixture's display (Xvfb with openbox), driven with xdotool as a user would: the window at its
# size with the lit screen in a screenshot; a width set by resizing the window comes back when it
# is opened again; two instances open at once close in either order without a crash and leave
# one well-formed settings file; the first opening's demo starts on the tone. The settings live in
# a home folder of the test's own.
set -uo pipefail
host=$1 bundle=$2 out=$3
rm -rf "$out" && mkdir -p "$out/home"
settings="$out/home/.config/Moxenbrook/CinderHollow.settings"
source "$(dirname "$0")/show_support.sh"
start_show_script

# Starts `show` (closing itself after 60 s at the latest); sets $pid and $win.
open_editor() {
    HOME="$out/home" "$host" show "$bundle" --seconds 60 > "$out/show-$1.log" 2>&1 &
    pid=$!
    pids+=("$pid")
    find_show_window "$pid" "$out/show-$1.log"
}
# Closes the window as a user does (through the window manager) and checks a clean exit.
close_editor() { close_show_window "$1" "$2" "$3" "$out/show-$3.log"; }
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
python3 - "$out/first.png" "$(dirname "$0")" <<'EOF' || fail "screenshot check"
import sys
sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, sys.argv[2])
from screenshot import load
w, h, data = load(sys.argv[1])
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
        close_editor "$pa" "$wa" "a-$order"
        kill -0 "$pb" 2>/dev/null || fail "closing a closed b too"
        close_editor "$pb" "$wb" "b-$order"; last=960
    else
        close_editor "$pb" "$wb" "b-$order"
        kill -0 "$pa" 2>/dev/null || fail "closing b closed a too"
        close_editor "$pa" "$wa" "a-$order"; last=1140
    fi
    well_formed
    [ "$(uiw)" = $last ] || fail "order $order left uiW $(uiw), not $last"
done
echo "show window: 1050x700 lit, width restored, two instances closed in either order"
