#!/usr/bin/env bash
# Sets up a Debian machine for Sorvanti, builds it, then starts the demo console ("run") or runs every
# test ("test"). Safe to re-run: it installs only what is missing and builds incrementally.
set -euo pipefail

mode=${1:-run}
case "$mode" in
run | test) ;;
*)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
cd "$(dirname "$0")/.."

# Build tools, Qt 5, hidapi, and the fonts the console draws with (an Arial-compatible family and a
# CJK family for the Chinese captions), so it looks the same on every Linux machine. Qt's own
# translations let its dialogs (the file chooser, message-box buttons) speak Chinese and Russian too.
# Xvfb (with xauth) gives the benchmarks a real X server to measure the console on.
packages=(build-essential cmake ninja-build pkg-config qtbase5-dev libhidapi-dev qttranslations5-l10n
    fonts-liberation2 fonts-wqy-microhei xvfb xauth)
# The test run also builds everything with clang's sanitizers and libFuzzer.
[ "$mode" = test ] && packages+=(clang libclang-rt-dev)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" apt-get update
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

# CI treats warnings as errors; a developer's newer compiler should not stop a local build.
werror=OFF
[ -n "${CI:-}" ] && werror=ON
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVANTI_WERROR="$werror"

if [ "$mode" = run ]; then
    # Only the demo console and what it is made of: no test suites, no benchmarks.
    cmake --build build --target sorvanti-demo
    # Without a display Qt would only abort; say instead how the demo can be seen.
    if [ "$(uname -s)" = Linux ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] &&
        [ -z "${QT_QPA_PLATFORM:-}" ]; then
        cat >&2 <<'EOF_NO_DISPLAY'
The demo console is built (build/sorvanti-demo), but this session has no display to show it on.
Start it in one of these ways:
  - in a desktop session, from a terminal:  build/sorvanti-demo
  - from another machine, over SSH with X forwarding:  ssh -X USER@THIS-MACHINE, then build/sorvanti-demo
  - on a virtual display (Xvfb, which this script installs):  xvfb-run build/sorvanti-demo
The command-line tool needs no display:
  cmake --build build --target sorvanti-cli && build/sorvanti-cli --demo info
EOF_NO_DISPLAY
        exit 1
    fi
    exec build/sorvanti-demo
fi
cmake --build build
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)")

# The same suites again under AddressSanitizer and UndefinedBehaviorSanitizer (leaks reported), plus
# the fuzz targets: their seed corpora replayed, then a short bounded run each. -O1 keeps the checked
# build quick to compile and its stacks readable.
CC=clang CXX=clang++ cmake -S . -B build-san -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
    -DSORVANTI_SANITIZE=ON -DSORVANTI_FUZZ=ON -DSORVANTI_BUILD_BENCH=OFF -DSORVANTI_WERROR="$werror"
cmake --build build-san
cd build-san
ctest --output-on-failure -j"$(nproc)"
