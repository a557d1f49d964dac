#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, and any named on
# the command line (scripts/fuzz.sh names its compiler), when run as root and
# some are missing; otherwise says what to install. Then the page's npm
# packages (xterm.js).
set -euo pipefail
cd "$(dirname "$0")/.."
packages=(g++ cmake make pkg-config libpng-dev zlib1g-dev libgtest-dev libbenchmark-dev
          hershey-fonts-data python3 libedit-dev tmux
          libsdl2-dev xvfb xauth xdotool imagemagick libchafa-dev
          poppler-utils librsvg2-bin clang-format clang-tidy man-db bsdextrautils
          libwebsockets-dev libboost-dev chromium nodejs "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# npm may have come with nodejs itself (NodeSource's build has it).
command -v npm >/dev/null || missing+=(npm)
if [ ${#missing[@]} -eq 0 ]; then
  :
elif [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
  echo "installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null 2>&1 ||
    { apt-get update >/dev/null && apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null; }
else
  echo "missing Debian packages: ${missing[*]}" >&2
  echo "install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi

# The browser page's console (xterm.js), from npm, into share/browser; the
# build copies it beside the page. Again only when its lock file changed.
page=share/browser
if [ ! -d "$page/node_modules" ] || [ "$page/package-lock.json" -nt "$page/node_modules" ]; then
  npm ci --prefix "$page" --silent --no-audit --no-fund >/dev/null ||
    { echo "could not install the page's npm packages (npm ci --prefix $page)" >&2; exit 1; }
  touch "$page/node_modules"
fi
