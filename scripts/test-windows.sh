#!/usr/bin/env bash
# Cross-builds Tarnwick for Windows with MinGW-w64 and warnings as errors: the 64-bit build with
# its tests run under Wine, and the 32-bit build, which is compiled and linked but not run (the
# kernel of these machines cannot start 32-bit programs).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --windows
cmake --workflow --preset windows-x86 --fresh
cmake --workflow --preset windows-x64 --fresh
