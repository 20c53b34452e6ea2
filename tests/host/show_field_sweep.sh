#!/usr/bin/env bash
# The field's spectrum grid as a new user watches it: the built bundle's editor opened by the host
# tool's `show` on the fixture's display, playing a tone that sweeps from 100 Hz to 5 kHz in 10 s
# (looped). Screenshots a second apart show the lit columns of the grid moving across the field
# with the tone: from the left half to the right half, rightwards from shot to shot but for the
# loop's one jump back.
set -uo pipefail
host=$1 bundle=$2 out=$3
source "$(dirname "$0")/show_support.sh"
start_show_script
returning_user_home "$out"
mkdir -p "$out/shots"

# The sweep: exponential, 10 s from 100 Hz to 5 kHz at -12 dBFS, 48 kHz, 16-bit stereo.
python3 - "$out/sweep.wav" <<'PY' || fail "writing the sweep"
import math, struct, sys, wave
rate, seconds, f0, f1, gain = 48000, 10.0, 100.0, 5000.0, 10 ** (-12 / 20)
n = int(rate * seconds)
k = math.log(f1 / f0) / seconds
frames = bytearray()
for i in range(n):
    t = i / rate
    v = int(32767 * gain * math.sin(2 * math.pi * f0 * (math.exp(k * t) - 1) / k))
    frames += struct.pack("<hh", v, v)
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(2); w.setsampwidth(2); w.setframerate(rate); w.writeframes(bytes(frames))
PY

HOME="$out/home" "$host" show "$bundle" "$out/sweep.wav" --seconds 60 > "$out/show.log" 2>&1 &
pid=$!
find_show_window "$pid" "$out/show.log"
sleep 1.5
# Eight shots span less than one sweep: the loop jumps back once at the most.
for i in $(seq 0 7); do
    date +%s.%N >> "$out/times"
    import -window "$win" "$out/shots/$i.png" || fail "screenshot $i"
    sleep 1
done
close_show_window "$pid" "$win" sweep "$out/show.log"; pid=

python3 - "$out/shots" "$(dirname "$0")" <<'PY' || fail "the lit columns do not follow the sweep"
import os, sys
sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, sys.argv[2])
from screenshot import load
shots = sorted(os.listdir(sys.argv[1]), key=lambda n: int(n.split(".")[0]))
columns = []  # per shot: the brightness of each grid column's band
for name in shots:
    w, h, data = load(os.path.join(sys.argv[1], name))
    k = w / 870.0
    # A dot's window pixel: the screen fills (37.5, 42.5, 645 x 495) of the 870-unit design,
    # 256 x 184 dots; the picture's small curvature stays inside a band of +-5 dots.
    px = lambda x: (37.5 + x / 256 * 645) * k
    py = lambda y: (42.5 + y / 184 * 495) * k
    bands = []
    for c in range(14):
        x = 20 + 16 * c
        total = 0
        for y in range(int(py(52)), int(py(162))):
            row = y * w * 3
            for xx in range(int(px(x - 5)), int(px(x + 6))):
                i = row + xx * 3
                total += data[i] + data[i + 1] + data[i + 2]
        bands.append(total)
    columns.append(bands)
# Each column's dark level is its quietest shot: what the tone adds lies above it.
floor = [min(s[c] for s in columns) for c in range(14)]
centres, sides = [], []
for s in columns:
    e = [s[c] - floor[c] for c in range(14)]
    total = sum(e) or 1
    centres.append(sum((20 + 16 * c) * e[c] for c in range(14)) / total)
    sides.append((sum(e[:7]), sum(e[7:])))
for i, (c, (l, r)) in enumerate(zip(centres, sides)):
    print(f"shot {i}: lit centre at dot x {c:.0f}, left {l}, right {r}")
# The order of shots taken about a second apart (a loaded machine may space them further: those
# pairs say nothing of the direction). The loop's jump back may take two shots (one catches the
# old end fading as the start lights).
times = [float(t) for t in open(os.path.join(os.path.dirname(sys.argv[1]), "times"))]
moves = [b - a if t1 - t0 <= 1.6 else None for a, b, t0, t1 in zip(centres, centres[1:], times, times[1:])]
timed = [m for m in moves if m is not None]
if len(timed) >= 4:
    jumps = sum(1 for i, m in enumerate(moves) if m is not None and m < -8 and (i == 0 or moves[i - 1] is None or moves[i - 1] >= -8))
    if jumps > 1: sys.exit("the lit columns moved back more than once (the loop's jump)")
    if sum(1 for m in timed if m > 5) < len(timed) - 3: sys.exit("the lit columns did not move rightwards from shot to shot")
else:
    print(f"only {len(timed)} shot pairs a second apart (a loaded machine): their order not checked")
if not any(l > 2 * r for l, r in sides): sys.exit("no shot lit mostly in the left half")
if not any(r > 2 * l for l, r in sides): sys.exit("no shot lit mostly in the right half")
if max(centres) - min(centres) < 60: sys.exit("the lit columns stayed in one place")
PY
echo "show: the lit columns followed a 100 Hz to 5 kHz sweep across the field"
