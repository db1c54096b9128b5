#!/usr/bin/env bash
# Installs the Debian packages that building, testing and benchmarking Orbex
# need, when they are missing.  Runs as root on a fresh machine (CI); as
# another user it calls apt-get through sudo.  ORBEX_DEPS=bench and
# ORBEX_DEPS=fuzz add the benchmarks' peers and the fuzzers' clang;
# ORBEX_DEPS=web the WebAssembly compiler, its JavaScript optimiser's parser
# and the browser the page's test runs in.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config          # build
  libgtest-dev libgmock-dev                 # tests
  libstb-dev                                # reference decoder of the BMP and TGA tests
  libpng-dev zlib1g-dev                     # the tests' reference decoder and inflater
  libsdl2-dev                               # the window display
  xvfb xauth                                # a display for the window test
  tmux                                      # a real terminal for the terminal display's tests
  doxygen                                   # the reference (the docs target)
)
if [[ "${ORBEX_DEPS:-}" == *bench* ]]; then
  packages+=(libbenchmark-dev libdeflate-dev libspng-dev libpixman-1-dev libsdl2-gfx-dev libcairo2-dev)
fi
if [[ "${ORBEX_DEPS:-}" == *fuzz* ]]; then
  packages+=(clang libclang-rt-14-dev python3)
fi
if [[ "${ORBEX_DEPS:-}" == *web* ]]; then
  packages+=(emscripten node-acorn chromium python3)
fi

# Another package manager run (an unattended upgrade, a second install)
# holds apt's locks for a while: wait for it, up to ten minutes, instead of
# failing.  apt waits for the dpkg lock itself; a held lists lock still
# fails at once, so that failure is tried again.
apt_get() {
  local deadline=$((SECONDS + 600)) log status
  log=$(mktemp)
  while true; do
    status=0
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=600 "$@" 2>"$log" || status=$?
    cat "$log" >&2
    if ((status == 0)) || ! grep -q "Could not get lock" "$log" || ((SECONDS >= deadline)); then
      rm -f "$log"
      return "$status"
    fi
    echo "install-deps: another package manager holds apt's lock; waiting" >&2
    sleep 5
  done
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""; [[ $(id -u) -eq 0 ]] || SUDO=sudo
  apt_get update -qq
  apt_get install -y -qq --no-install-recommends "${missing[@]}"
fi
