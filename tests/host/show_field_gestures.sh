#!/usr/bin/env bash
# The field as a new user meets it: the built bundle's editor opened by the host tool's `show`
# on the fixture's display, a double click with the real X pointer drops a target, a drag moves
# it right and up, and the state saved when the window closes holds the moved target.
set -uo pipefail
host=$1 bundle=$2 out=$3
source "$(dirname "$0")/show_support.sh"
start_show_script
returning_user_home "$out"

HOME="$out/home" "$host" show "$bundle" --seconds 60 --save-state "$out/state.vstpreset" > "$out/show.log" 2>&1 &
pid=$!
find_show_window "$pid" "$out/show.log"
sleep 1.5
width=$(window_width "$win")
# A dot's window pixel, near enough to the screen's centre for the picture's small curvature:
# the screen fills (37.5, 42.5, 645 x 495) of the 870-unit design, 256 x 184 dots.
pixel() { python3 -c "import sys; k = $width / 870; x, y = float(sys.argv[1]), float(sys.argv[2]); print(round((37.5 + x / 256 * 645) * k), round((42.5 + y / 184 * 495) * k))" "$1" "$2"; }

xdotool windowactivate --sync "$win"
read -r px py < <(pixel 128 100)
xdotool mousemove --window "$win" "$px" "$py" click --repeat 2 --delay 120 1
sleep 1
xdotool mousedown 1
for dx in 5 10 15 20 25 30; do
    read -r qx qy < <(pixel $((128 + dx)) $((100 - dx / 3)))
    xdotool mousemove --window "$win" "$qx" "$qy"
    sleep 0.05
done
sleep 0.5 # held still: a release, not a throw
xdotool mouseup 1
sleep 0.5

close_show_window "$pid" "$win" field "$out/show.log"; pid=

python3 - "$out/state.vstpreset" "$(dirname "$0")" <<'PY' || fail "saved state"
import sys
sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, sys.argv[2])
from saved_state import load, value
data = load(sys.argv[1])
db, focus = value(data, "z1_db"), value(data, "z1_focus")
print(f"z1_db {db:.2f} dB, z1_focus {focus:.0f} Hz")
# Dropped near 632 Hz at 14 dB, dragged 30 dots right (x 2.5) and 10 up (+2.2 dB).
if not db > 0: sys.exit("no attack target saved")
if not 1100 < focus < 2300: sys.exit("the focus is not where the drag left it")
if not 13 < db < 20: sys.exit("the amount is not where the drag left it")
PY
echo "show: a double click dropped a target, a drag moved it, the saved state holds it"
