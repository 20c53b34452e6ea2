#!/usr/bin/env bash
# Missions as a musician who has met the demo before saves and finds one, in the host tool's
# `show` window on the fixture's display, with the real X pointer and keyboard: a click on the
# header's mission name opens MISSION SELECT, the keys save the sound (its drive turned up) as
# "MY TEST"; in a second opening with the same home folder the list holds it under
# "- YOUR MISSIONS -" and a click on it opens it. Checked through the mission file, the states
# saved at exit and screenshots of the header.
set -uo pipefail
host=$1 bundle=$2 out=$3
rm -rf "$out" && mkdir -p "$out/home"
missions="$out/home/.config/Application Support/Moxenbrook/CinderHollow Missions"
source "$(dirname "$0")/show_support.sh"
start_show_script
write_first_run_marker "$out/home"

# Starts `show` $1 with the options after it; sets $pid, $win and $width, the window focused.
open_editor() {
    local name=$1; shift
    HOME="$out/home" "$host" show "$bundle" --seconds 50 --save-state "$out/$name.vstpreset" "$@" > "$out/$name.log" 2>&1 &
    pid=$!
    find_show_window "$pid" "$out/$name.log"
    sleep 1.5
    width=$(window_width "$win")
    xdotool windowactivate --sync "$win"
    rest_pointer
}
# Clicks dot ($1, $2) of the screen with the real pointer.
click_dot() {
    local x y
    read -r x y < <(dot_pixel "$width" "$1" "$2")
    xdotool mousemove --window "$win" "$x" "$y" click 1
}
# The screen's body under the header, where a page replaces the field.
body_difference() { dot_box_difference "$out/$1.png" "$out/$2.png" "$width" 12 24 244 156; }
# The value of attribute $2 of the state root in saved state $1, or of parameter $2 with --param.
state_value() {
    python3 - "$@" <<'PY'
import re, sys
data = open(sys.argv[1], "rb").read().decode("latin-1")
if len(sys.argv) > 3:
    m = re.search(r'id="%s" value="([^"]*)"' % sys.argv[2], data)
else:
    root = re.search(r"<[A-Za-z_]+ [^>]*product=[^>]*>", data)
    m = root and re.search(r' %s="([^"]*)"' % sys.argv[2], root.group(0))
print(m.group(1) if m else "(none)")
PY
}

# 1. The click on the mission name opens MISSION SELECT over the field: NEW MISSION selected, Up
#    wraps to SAVE MISSION, Enter opens the name entry; the typed text replaces whatever name it
#    starts from and goes in upper case.
open_editor first --set drive=31
shot closed
click_dot 45 8
rest_pointer
d=$(await_difference page closed body_difference '>' 6) || fail "the click on the mission name opened no page (change $d)"
echo "MISSION SELECT: the screen's body changed by $d"
d=$(press_key Up up page body_difference '>' 3) || fail "Up did not move to SAVE MISSION (change $d)"
d=$(press_key Return entry up body_difference '>' 6) || fail "Enter on SAVE MISSION opened no name entry (change $d)"
xdotool key --delay 12 --repeat 33 BackSpace
xdotool type --delay 80 "My Test"
xdotool key Return
rest_pointer
d=$(await_difference saved closed header_difference '>' 4) || fail "the header does not show the saved mission (change $d)"
file="$missions/MY TEST.rsmission"
[ -f "$file" ] || fail "no mission file MY TEST: $(ls -A "$missions" 2>&1)"
[ "$(ls -A "$missions" | wc -l)" -eq 1 ] || fail "the missions folder holds more than the saved mission: $(ls -A "$missions")"
python3 - "$file" <<'PY' || fail "the mission file: $(cat "$file")"
import sys, xml.etree.ElementTree as t
root = t.parse(sys.argv[1]).getroot()
if root.tag != "RAVELSTRIKEMISSION" or root.get("name") != "MY TEST": sys.exit(f"{root.tag} named {root.get('name')}")
drive = [p.get("v") for p in root.iter("P") if p.get("id") == "drive"]
if not drive or abs(float(drive[0]) - 31) > 0.01: sys.exit(f"drive {drive} in the file, not 31")
PY
close_show_window "$pid" "$win" first "$out/first.log"; pid=
[ "$(state_value "$out/first.vstpreset" mission)" = "MY TEST" ] ||
    fail "the first opening's state names mission $(state_value "$out/first.vstpreset" mission)"

# 2. Opened again with the same home folder, at the default drive: MISSION SELECT lists NEW
#    MISSION, the 15 built-ins, "- YOUR MISSIONS -" and MY TEST, then SAVE MISSION. Page Down
#    shows rows 8..18, so the heading (row 16) is the ninth shown: a click on it picks nothing, a
#    click on the tenth opens MY TEST. Without the heading that place would hold SAVE MISSION.
open_editor second
shot default
awk -v d="$(header_difference default saved)" 'BEGIN { exit !(d > 4) }' ||
    fail "a new instance's header already shows the saved mission's name"
click_dot 45 8
rest_pointer
d=$(await_difference list default body_difference '>' 6) || fail "the click on the mission name opened no page (change $d)"
d=$(press_key Next scrolled list body_difference '>' 3) || fail "Page Down did not scroll the list (change $d)"
# The middle of the list's shown row $1 (from 0): rows of 11 dots from dot row 35.
row_dot() { echo $((35 + 11 * $1 + 5)); }
click_dot 60 "$(row_dot 8)"
rest_pointer
shot heading
d=$(body_difference scrolled heading)
echo "a click on the heading: the screen's body changed by $d"
awk -v d="$d" 'BEGIN { exit !(d < 2) }' || fail "a click on the heading changed the page (by $d)"
click_dot 60 "$(row_dot 9)"
rest_pointer
mine=$(await_difference opened saved header_difference '<' 3) other=$(header_difference opened default)
echo "header after the click on MY TEST: $mine from the saved mission's, $other from the default's"
awk -v a="$mine" -v b="$other" 'BEGIN { exit !(a < 3 && b > 4) }' || fail "the header does not show MY TEST"
d=$(body_difference scrolled opened)
awk -v d="$d" 'BEGIN { exit !(d > 6) }' || fail "the page did not close on the mission (change $d)"
close_show_window "$pid" "$win" second "$out/second.log"; pid=

state="$out/second.vstpreset"
for check in "mission=MY TEST" "missionUser=1"; do
    [ "$(state_value "$state" "${check%%=*}")" = "${check#*=}" ] || fail "saved state: ${check%%=*} is $(state_value "$state" "${check%%=*}")"
done
[ "$(state_value "$state" missionFile)" = "MY TEST" ] || fail "saved state: missionFile $(state_value "$state" missionFile)"
awk -v d="$(state_value "$state" drive --param)" 'BEGIN { exit !(d > 30.99 && d < 31.01) }' ||
    fail "the opened mission's drive is $(state_value "$state" drive --param), not 31"
echo "show: MY TEST saved from the keys, listed under YOUR MISSIONS in a new window and opened"
