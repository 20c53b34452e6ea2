# Shared by the show window scripts (sourced): their start, finding the window of a `show`
# process on the fixture's display and closing it as a user does.

# Ends the script with a failure message.
fail() { echo "FAIL: $*"; exit 1; }

# Every show script's start: DISPLAY at the fixture's X server, and at exit the `show` processes
# still running (the one in $pid, those in pids) are ended, so a failed check leaves no window.
start_show_script() {
    use_fixture_display
    pid= pids=()
    trap 'for p in $pid "${pids[@]}"; do kill "$p" 2>/dev/null; done' EXIT
}

# Sets $win to the visible window of process $1 (asking again for up to 30 s: a search stops at
# an X error when another window goes away while it looks); fails with the log file $2.
find_show_window() {
    local pid=$1 log=$2
    win=
    for _ in $(seq 150); do
        win=$(timeout 5 xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1)
        [ -n "$win" ] && break
        sleep 0.2
    done
    [ -n "$win" ] || fail "no window of $pid: $(cat "$log")"
}

# Closes window $2 of process $1 as its title bar's close button does: the window manager is
# asked to close that one window (EWMH _NET_CLOSE_WINDOW, through wmctrl) and sends it the delete
# request. A key press such as Alt+F4 would go to whichever window has the focus when it arrives,
# which on a display shared with other windows need not be this one. Checks a clean exit within
# 30 s (name $3 and log $4 for the messages).
close_show_window() {
    local pid=$1 win=$2 name=$3 log=$4
    wmctrl -i -c "$win" || fail "the window manager did not take the close request for show $name"
    for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && fail "show $name did not close with its window"
    wait "$pid"; local rc=$?
    [ $rc -eq 0 ] || fail "show $name exited $rc: $(cat "$log")"
}

# Points DISPLAY and XAUTHORITY at the display fixture's X server.
use_fixture_display() {
    local dir=${CINDER_XDISPLAY_DIR:?the display fixture sets CINDER_XDISPLAY_DIR}
    export DISPLAY=$(cat "$dir/display") XAUTHORITY="$dir/xauthority"
}

# Empties folder $1 and makes $1/home the home of a musician who has met the demo before: the
# first-run marker is written, so no first-run demo takes the field over.
returning_user_home() {
    rm -rf "$1" && mkdir -p "$1/home" || fail "cannot make $1/home"
    write_first_run_marker "$1/home"
}

# --- Screen dots in the show window, the first-run marker and picture differences --------------

# Writes the first-run marker under home folder $1: the demo has been met, nothing starts by itself.
write_first_run_marker() {
    mkdir -p "$1/.config/Moxenbrook"
    printf 'tutorial seen 2026-01-01T00:00:00\r\n' > "$1/.config/Moxenbrook/CinderHollow.tutorial"
}

# Prints the width of window $1 in pixels.
window_width() { xdotool getwindowgeometry "$1" | awk '/Geometry/ { split($2, s, "x"); print s[1] }'; }

# The window pixel showing dot (dx, dy) in a window `width` pixels wide, as Python for the helpers
# below. The screen fills (37.5, 42.5, 645 x 495) of the 870-unit design; its picture (1290 x 990
# pixels, the 256 x 184 dots 4.8 pixels apart about dot (128, 92)) bulges by
# 1 + 0.06 (0.75 u^2 + 0.6 v^2) at the centred position (u, v): near the header a flat mapping is
# off by a few dots.
dot_pixel_python='
def dot_pixel(width, dx, dy):
    tu, tv = (dx - 128) * 4.8 / 645, (dy - 92) * 4.8 / 495
    u, v = tu, tv
    for _ in range(30):
        b = 1 + 0.06 * (0.75 * u * u + 0.6 * v * v)
        u, v = tu / b, tv / b
    k = width / 870
    return round((37.5 + (u + 1) / 2 * 645) * k), round((42.5 + (v + 1) / 2 * 495) * k)
'

# Prints the window pixel "x y" showing dot ($2, $3) in a window $1 pixels wide.
dot_pixel() {
    python3 -c "$dot_pixel_python"'
import sys
print(*dot_pixel(*map(float, sys.argv[1:4])))' "$@"
}

# Prints the mean difference (0..255, over red, green and blue) between screenshots $1 and $2 of
# a window $3 pixels wide, in the box of dots ($4, $5) .. ($6, $7), sampled every second pixel.
dot_box_difference() {
    python3 -c "$dot_pixel_python"'
import sys
sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, sys.argv[1])
from screenshot import load
(wa, ha, a), (wb, hb, b) = load(sys.argv[2]), load(sys.argv[3])
if (wa, ha) != (wb, hb): sys.exit(f"screenshots of {wa}x{ha} and {wb}x{hb}")
width, x0, y0, x1, y1 = map(float, sys.argv[4:9])
(x0, y0), (x1, y1) = dot_pixel(width, x0, y0), dot_pixel(width, x1, y1)
total = count = 0
for y in range(y0, y1 + 1, 2):
    start, end = (y * wa + x0) * 3, (y * wa + x1 + 1) * 3
    for i in range(start, end, 6):
        total += abs(a[i] - b[i]) + abs(a[i + 1] - b[i + 1]) + abs(a[i + 2] - b[i + 2])
        count += 1
print(f"{total / 3 / max(count, 1):.2f}")' "$(dirname "${BASH_SOURCE[0]}")" "$@"
}

# The helpers below work on the caller's show window $win, its width $width and its folder $out.
# The pointer on the case beside the screen, where no control is and nothing is hovered, then
# time for the phosphor to settle.
rest_pointer() { xdotool mousemove --window "$win" $((width * 900 / 1050)) $((width * 180 / 1050)); sleep 0.8; }
# A screenshot of the window as $out/$1.png, compressed at the fastest level (-quality 10): a fifth
# of the default's time, so that a wait for a change looks often.
shot() { import -window "$win" -quality 10 "$out/$1.png"; }
# The header's mission name (dots 22..88 of rows 1..16, its place at the fewest characters)
# compared between shots $1 and $2.
header_difference() { dot_box_difference "$out/$1.png" "$out/$2.png" "$width" 22 2 88 15; }
# Takes shot $1 again and again, for up to $6 looks (24 unless given, 10 to 20 s), until the
# difference function $3 (of two shots' names) between shot $2 and it is $4 ('>' or '<') than
# $5; prints the last difference and is true when it got there. A loaded machine may show a
# change a few frames late.
await_difference() {
    local d=
    for _ in $(seq "${6:-24}"); do
        shot "$1"
        d=$("$3" "$2" "$1")
        awk -v d="$d" -v op="$4" -v t="$5" 'BEGIN { exit !(op == ">" ? d > t : d < t) }' && { echo "$d"; return 0; }
        sleep 0.2
    done
    echo "$d"
    return 1
}

# Presses key $1 on the real keyboard and awaits its change as await_difference "$2".."$6" does.
# On a loaded machine a key pressed soon after a window opened has been seen to go nowhere, the
# window taking keys only after a later click: when nothing changes within 9 looks, it says so on
# stderr, clicks the case beside the screen as a user would and presses the key once more.
press_key() {
    local key=$1; shift
    xdotool key "$key"
    await_difference "$@" 9 && return 0
    echo "no change after $key: clicked the case and pressed it again" >&2
    rest_pointer
    xdotool click 1
    xdotool key "$key"
    await_difference "$@"
}
