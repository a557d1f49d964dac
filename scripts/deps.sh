#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, and any named on
# the command line (scripts/fuzz.sh names its compiler), when run as root and
# some are missing; otherwise says what to install.
set -euo pipefail
packages=(g++ cmake make pkg-config libpng-dev zlib1g-dev libgtest-dev libbenchmark-dev
          hershey-fonts-data python3 libedit-dev tmux
          libsdl2-dev xvfb xauth xdotool imagemagick libchafa-dev
          poppler-utils librsvg2-bin clang-format clang-tidy man-db bsdextrautils
          libwebsockets-dev libboost-dev libjs-xterm chromium "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
  echo "installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null 2>&1 ||
    { apt-get update >/dev/null && apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null; }
else
  echo "missing Debian packages: ${missing[*]}" >&2
  echo "install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
