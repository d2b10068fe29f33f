#!/usr/bin/env bash
# Cross-builds Tarnwick for Windows with MinGW-w64 and warnings as errors: the 64-bit build with
# its tests run under Wine (the window's on a virtual screen, with a smoke test of tarnwick.exe,
# and the round trip of its installer and zip), and the 32-bit build with its two packages, which
# are made but not run (the kernel of these machines cannot start 32-bit programs).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --windows
# Whatever happens, no Wine server or virtual screen of the test prefix outlives the tests.
trap 'build/windows-x64/wine-run.sh --remove 2>/dev/null || true' EXIT
cmake --workflow --preset windows-x86 --fresh
cmake --build --preset windows-x86 --target zip msi
cmake --workflow --preset windows-x64 --fresh
