#!/usr/bin/env bash
# The target menu as a new user meets it: the built bundle's editor opened by the host tool's
# `show` on the fixture's display, a target dropped with a real double click, a real right-click
# on it opens its menu on the screen, hovering TYPE opens the submenu, a click on MOVE sets the
# target sweeping (screenshots show it move once the menu is gone), and a drag along RATE changes
# the rate the row shows; the state saved when the window closes holds the move and the new rate.
set -uo pipefail
host=$1 bundle=$2 out=$3
source "$(dirname "$0")/show_support.sh"
start_show_script
returning_user_home "$out"
mkdir -p "$out/shots"

# A quiet tone: the spectrum grid stays dark, so what moves on the field is the target.
HOME="$out/home" "$host" show "$bundle" --seconds 60 --level -90 --save-state "$out/state.vstpreset" > "$out/show.log" 2>&1 &
pid=$!
find_show_window "$pid" "$out/show.log"
sleep 1.5
width=$(window_width "$win")
# A dot's window pixel, the picture's small curvature left out: the screen fills
# (37.5, 42.5, 645 x 495) of the 870-unit design, 256 x 184 dots.
pixel() { python3 -c "import sys; k = $width / 870; x, y = float(sys.argv[1]), float(sys.argv[2]); print(round((37.5 + x / 256 * 645) * k), round((42.5 + y / 184 * 495) * k))" "$1" "$2"; }
shot() { import -window "$win" "$out/shots/$1.png" || fail "screenshot $1"; }
at() { read -r px py < <(pixel "$1" "$2"); xdotool mousemove --window "$win" "$px" "$py"; }

# The menu opens at the pointer and is kept on the screen: a target low on the field gets a menu
# that stands on the screen's bottom edge (dot row 181), before MOVE and after it brings in
# RATE, SYNC and DEPTH. Its rows, top to bottom: the heading, TYPE, MOVE, then the three.
tx=60 ty=140
xdotool windowactivate --sync "$win"
at $tx $ty
xdotool click --repeat 2 --delay 120 1
sleep 1
for i in 0 1 2; do
    shot "still$i"
    sleep 0.25
done
at $tx $ty
xdotool click 3
sleep 1.2
shot menu
# TYPE (dot row 82.5 while the menu is short): its submenu opens beside it.
at $((tx + 25)) 82.5
sleep 0.2
at $((tx + 26)) 82.5
sleep 1
shot type
# MOVE (dot row 94.5): SWEEP. The menu grows upwards by the three motion rows.
at $((tx + 25)) 94.5
sleep 0.5
xdotool click 1
sleep 1.2
shot moved
# RATE (dot row 70.5 now): pressed and dragged to the right.
at $((tx + 25)) 70.5
sleep 0.3
xdotool mousedown 1
for dx in 4 8 12 16 20 24 28 32; do
    at $((tx + 25 + dx)) 70.5
    sleep 0.05
done
xdotool mouseup 1
sleep 0.8
shot rated
# Away from the menu, then the target sweeps on a clear field.
xdotool key Escape
sleep 1
for i in 0 1 2 3 4 5; do
    shot "sweep$i"
    sleep 0.25
done

close_show_window "$pid" "$win" "target menu" "$out/show.log"; pid=

python3 - "$out" "$(dirname "$0")" "$tx" "$ty" <<'PY' || fail "the screenshots"
import os, sys
sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, sys.argv[2])
from screenshot import load
out, tx, ty = sys.argv[1], float(sys.argv[3]), float(sys.argv[4])
shots = {n[:-4]: load(os.path.join(out, "shots", n)) for n in os.listdir(os.path.join(out, "shots"))}
w, h, _ = shots["still0"]
k = w / 870.0
px = lambda x: int((37.5 + x / 256 * 645) * k)
py = lambda y: int((42.5 + y / 184 * 495) * k)

def changed(a, b, x0, y0, x1, y1):
    """Pixels of the dot box (x0, y0)-(x1, y1) whose colour differs clearly between shots a and b."""
    da, db = shots[a][2], shots[b][2]
    n = 0
    for y in range(py(y0), py(y1)):
        row = y * w * 3
        for x in range(px(x0), px(x1)):
            i = row + x * 3
            if abs(da[i] - db[i]) + abs(da[i + 1] - db[i + 1]) + abs(da[i + 2] - db[i + 2]) > 60:
                n += 1
    return n

def area(x0, y0, x1, y1):
    return (px(x1) - px(x0)) * (py(y1) - py(y0))

# The menu's box: its upper part (the heading, TYPE and MOVE) changed from the bare field.
box = changed("still2", "menu", tx + 4, 62, tx + 60, 100)
print(f"menu box: {box} of {area(tx + 4, 62, tx + 60, 100)} pixels changed")
if box < area(tx + 4, 62, tx + 60, 100) // 20: sys.exit("no menu box at the pointer")
# The submenu: beside the root box, outside it.
beside = max(changed("menu", "type", 0, 24, tx - 2, 180), changed("menu", "type", tx + 110, 24, 250, 180))
print(f"TYPE submenu: {beside} pixels changed beside the menu")
if beside < 2000: sys.exit("hovering TYPE opened no submenu")
# MOVE brought the motion rows in: the box grew upwards.
grown = changed("menu", "moved", tx + 4, 26, tx + 60, 60)
print(f"after MOVE: {grown} pixels changed above the short menu's top")
if grown < area(tx + 4, 26, tx + 60, 60) // 20: sys.exit("MOVE did not bring the motion rows in")
# The drag on RATE changed its row more than it changed a row it left alone (SYNC's).
rate = changed("moved", "rated", tx + 4, 65, tx + 95, 76)
sync = changed("moved", "rated", tx + 4, 77, tx + 95, 88)
print(f"RATE drag: {rate} pixels changed in the RATE row, {sync} in SYNC's")
if rate < 40 or rate < 3 * sync: sys.exit("the RATE row did not change with the drag")
# The target sweeps: the field changes from shot to shot in the target's band, where it stood
# still between the drop and the right-click.
band = (14, ty - 14, 242, ty + 14)
moving = sum(changed(f"sweep{i}", f"sweep{i + 1}", *band) for i in range(5)) / 5
still = sum(changed(f"still{i}", f"still{i + 1}", *band) for i in range(2)) / 2
print(f"target's band: {moving:.0f} pixels changed per shot pair while it sweeps, {still:.0f} while it stood")
if moving < 400 or moving < 5 * still: sys.exit("the target does not move")
PY

python3 - "$out/state.vstpreset" "$(dirname "$0")" <<'PY' || fail "saved state"
import sys
sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, sys.argv[2])
from saved_state import load, motion, value
data = load(sys.argv[1])
note, sync, db = value(data, "z1_movenote"), value(data, "z1_movesync"), value(data, "z1_db")
print(f"z1_db {db:.1f} dB, z1_movesync {sync:g}, z1_movenote {note:g}")
if not db > 0: sys.exit("no target saved")
# MOVE from OFF sets a synced SWEEP at 1 BAR (note 7); the drag to the right made it faster.
if sync != 1: sys.exit("the rate is no longer synced")
if not note > 7: sys.exit("the drag on RATE did not reach the saved rate")
# The motion text: version, origin, tempo, re-anchor, friction, then eight fields per target
# (active, x, y, vx, vy, move, legacy rate, legacy depth).
text = motion(data)
fields = text.split()
if len(fields) < 13 or fields[10] != "1": sys.exit(f"target 1's move is not SWEEP: {text[:80]}")
PY
echo "show: a right-click opened the target menu, TYPE its submenu, MOVE set a sweep and a drag changed RATE"
