#!/usr/bin/env bash
# Installs the Debian packages of tools/packages.txt (what the build and the tests need beyond a
# plain C++ machine) and a decimal-comma locale for the locale-independence tests. Run as root.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t packages < <(sed 's/#.*//' tools/packages.txt | tr -s ' \t' '\n' | sed '/^$/d')
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y "${packages[@]}"

if ! locale -a 2>/dev/null | grep -qiE '^de_DE\.utf-?8$'; then
    grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null || echo 'de_DE.UTF-8 UTF-8' >> /etc/locale.gen
    locale-gen
fi
