#!/usr/bin/env bash
# Builds the Debian package of Tarnwick, on a fresh clone as after any other build: it configures
# a build folder of its own (Release, without tests and benchmarks), builds everything that the
# package installs (the programs, the manual pages, the changelog) and runs cpack there.
# Prints the package's full path last.
#   scripts/package.sh [BUILD_FOLDER]     default: build/package
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/package}"
scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DTARNWICK_BUILD_TESTS=OFF -DTARNWICK_BUILD_BENCH=OFF >/dev/null
cmake --build "$build"
rm -f "$build"/tarnwick_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
realpath "$build"/tarnwick_*.deb
