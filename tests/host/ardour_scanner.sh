#!/usr/bin/env bash
# Runs Ardour's VST3 scanner on the built bundle, as Ardour does when it indexes plug-ins, and
# checks what it indexed. Fails (never skips) when the bundle or the scanner is missing.
set -u
bundle="$1"
scanner=/usr/lib/ardour7/ardour-vst3-scanner
[ -d "$bundle" ] || { echo "FAIL: no bundle at $bundle"; exit 1; }
[ -x "$scanner" ] || { echo "FAIL: no Ardour VST3 scanner at $scanner (install the ardour package)"; exit 1; }

# The scanner writes its cache under the home folder: give it a private one.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
out=$(HOME="$home" XDG_CACHE_HOME="$home/.cache" LD_LIBRARY_PATH=/usr/lib/ardour7 \
      timeout 60 "$scanner" -f "$bundle" 2>&1 < /dev/null)
rc=$?
echo "$out"
[ $rc -eq 0 ] || { echo "FAIL: scanner exited with $rc"; exit 1; }
grep -q "Found Plugin: CinderHollow" <<<"$out" || { echo "FAIL: the scanner found no CinderHollow"; exit 1; }

cache=$(find "$home" -name '*.v3i' | head -n 1)
[ -n "$cache" ] || { echo "FAIL: the scanner wrote no cache entry"; exit 1; }
for attribute in 'name="CinderHollow"' 'vendor="Moxenbrook"' 'category="Fx|Distortion"' \
                 'n_inputs="2"' 'n_outputs="2"' 'n_midi_inputs="0"'; do
    grep -qF "$attribute" "$cache" || { echo "FAIL: the scanner's entry lacks $attribute"; cat "$cache"; exit 1; }
done
echo "PASS"
