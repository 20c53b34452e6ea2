#!/usr/bin/env bash
# A fresh machine's first command: installs the packages (as root), builds Release, then makes a
# test tone with the host tool and renders it through the freshly built bundle with the first
# built-in mission (program 1, FATBIT) selected, printing the output's length and RMS.
# Usage: bash tools/quickstart.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-packages.sh   # as root, or through sudo
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
ninja -C build -j "$(nproc)"
bundle=build/plugin/CinderHollow_artefacts/Release/VST3/CinderHollow.vst3
host=build/tools/host/cinder-host
mkdir -p out
"$host" generate out/tone.wav --seconds 2 --rate 48000 --channels 2 --freq 220 --level -12
"$host" render "$bundle" out/tone.wav out/tone-fatbit.wav --block 512 --program 1
