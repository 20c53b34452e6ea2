#!/usr/bin/env bash
# A new user's first opening of the host tool's `show` window, the tone playing, on the fixture's
# display: the demo arms by itself and starts on the sound (the first-run marker is written then
# and the header's mission name turns to DEMO), Esc on the real keyboard ends it (the header
# shows the user's mission again), and the state saved when the window closes is the one a run
# that met no demo saves. The user's machine is a built-in mission rather than the defaults the
# demo starts from, so that a demo value left behind would show.
set -uo pipefail
host=$1 bundle=$2 out=$3
rm -rf "$out" && mkdir -p "$out/seen" "$out/new"
source "$(dirname "$0")/show_support.sh"
start_show_script

# Starts `show` $1 in home folder $out/$2; sets $pid, $win and $width.
open_editor() {
    HOME="$out/$2" "$host" show "$bundle" --program 3 --seconds 50 --save-state "$out/$1.vstpreset" > "$out/$1.log" 2>&1 &
    pid=$!
    find_show_window "$pid" "$out/$1.log"
    width=$(window_width "$win")
}

# 1. The reference: a user who has met the demo, the same mission and tone, nothing started.
write_first_run_marker "$out/seen"
open_editor seen seen
sleep 1.5
rest_pointer
shot user
close_show_window "$pid" "$win" seen "$out/seen.log"; pid=

# 2. The first opening: the demo waits for the tone and starts on it, writing the marker.
marker="$out/new/.config/Moxenbrook/CinderHollow.tutorial"
open_editor demo new
for _ in $(seq 200); do [ -f "$marker" ] && break; sleep 0.1; done
[ -f "$marker" ] || fail "the first opening's demo did not start on the tone (no first-run marker)"
grep -q '^tutorial seen ' "$marker" || fail "the marker reads: $(cat "$marker")"
xdotool windowactivate --sync "$win"
rest_pointer
during=$(await_difference demo user header_difference '>' 4) || fail "the header does not show the demo's mission name ($during)"
echo "header while the demo plays: $during from the user's mission name"

# 3. Esc ends the demo. A click first puts the keyboard on the editor, as a user does; it lands on
#    the case, which the demo's layer covers, and the demo plays on.
xdotool click 1
rest_pointer
shot clicked
awk -v d="$(header_difference clicked user)" 'BEGIN { exit !(d > 4) }' || fail "a click on the case ended the demo"
rest_pointer
back=$(press_key Escape after user header_difference '<' 3) || fail "Esc did not end the demo (the header still differs by $back)"
echo "header after Esc: $back from the user's mission name"
close_show_window "$pid" "$win" demo "$out/demo.log"; pid=

# 4. The states saved at exit: every attribute of the root and of each parameter the same. Nothing
#    is left out: the first-run marker is a file of its own, not a part of the state.
python3 - "$out/seen.vstpreset" "$out/demo.vstpreset" <<'PY' || fail "the state after the demo is not the user's"
import re, sys, xml.etree.ElementTree as t
def state(path):
    data = open(path, "rb").read().decode("latin-1")
    # The document inside the preset's binary chunk: from its root's opening to its closing tag.
    m = re.search(r"<\?xml[^>]*\?>\s*(<(\w+).*?</\2>)", data, re.S) or sys.exit(f"no state document in {path}")
    return t.fromstring(m.group(1))
seen, demo = state(sys.argv[1]), state(sys.argv[2])
if seen.get("mission") in (None, "", "DEMO"): sys.exit(f"the reference state names mission {seen.get('mission')!r}")
def items(root):
    yield "root", dict(root.attrib)
    for child in root:
        yield child.get("id") or child.tag, dict(child.attrib)
a, b = dict(items(seen)), dict(items(demo))
differences = [f"{k}: {a.get(k)} / {b.get(k)}" for k in sorted(set(a) | set(b)) if a.get(k) != b.get(k)]
print(f"{len(a) - 1} parameters compared, mission {seen.get('mission')!r}, program {seen.get('program')}")
if differences: sys.exit("differences (no demo / after the demo):\n  " + "\n  ".join(differences))
PY
echo "show: the first opening's demo started on the tone, Esc ended it, the user's state came back"
