#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need beyond a plain C++ machine
# (which has g++, cmake, ninja, GoogleTest and Google Benchmark). Run as root.
set -euo pipefail
packages=(
    build-essential cmake ninja-build pkg-config libgtest-dev libbenchmark-dev python3 locales
    juce-modules-source   # JUCE 7.0.5 with every -dev library a Linux JUCE build needs
    ardour                # its VST3 scanner checks the bundle as a real host indexes it
    zam-plugins           # third-party VST3 effects, peers for the host
    xvfb openbox imagemagick x11-apps   # a display, a window manager and screenshots for editor tests
)
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y "${packages[@]}"

# A decimal-comma locale, for the tests that check that text formats do not follow the locale.
if ! locale -a 2>/dev/null | grep -qiE '^de_DE\.utf-?8$'; then
    grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null || echo 'de_DE.UTF-8 UTF-8' >> /etc/locale.gen
    locale-gen
fi
