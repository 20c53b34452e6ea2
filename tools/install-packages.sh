#!/usr/bin/env bash
# Installs the Debian packages of tools/packages.txt (what the build and the tests need beyond a
# plain C++ machine) and a decimal-comma locale for the locale-independence tests, then checks
# that the headers and programs the build needs are in place, failing with what is missing.
# Runs as root, or through sudo.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo > /dev/null || { echo "install-packages: needs root or sudo" >&2; exit 1; }
    exec sudo bash "$0" "$@"
fi
mapfile -t packages < <(sed 's/#.*//' tools/packages.txt | tr -s ' \t' '\n' | sed '/^$/d')
export DEBIAN_FRONTEND=noninteractive
# A new machine may still be running its own first apt jobs: wait for their lock.
apt_options=(-o DPkg::Lock::Timeout=600 -o Acquire::Retries=3)
apt-get "${apt_options[@]}" update
apt-get "${apt_options[@]}" install -y "${packages[@]}"

if ! locale -a 2>/dev/null | grep -qiE '^de_DE\.utf-?8$'; then
    grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null || echo 'de_DE.UTF-8 UTF-8' >> /etc/locale.gen
    locale-gen
fi

# What the build and the tests reach for, so that a missing piece fails here, named.
missing=()
for f in /usr/share/juce/modules/juce_core/juce_core.h /usr/include/X11/Xlib.h \
         /usr/include/X11/extensions/Xrandr.h /usr/include/X11/extensions/Xinerama.h \
         /usr/include/X11/Xcursor/Xcursor.h /usr/include/freetype2/ft2build.h \
         /usr/include/alsa/asoundlib.h /usr/include/x86_64-linux-gnu/sleef.h /usr/include/gtest/gtest.h \
         /usr/include/benchmark/benchmark.h; do
    [ -e "$f" ] || missing+=("$f")
done
for c in cmake ninja git Xvfb openbox xdotool wmctrl import clang++-14; do
    command -v "$c" > /dev/null || missing+=("$c")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "install-packages: still missing after the install: ${missing[*]}" >&2
    exit 1
fi
echo "install-packages: ${#packages[@]} packages in place"
