#!/usr/bin/env bash
# Builds Tarnwick with warnings as errors and runs every test suite: the Linux build, then the
# Windows cross build with its tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --workflow --preset ci --fresh
scripts/test-windows.sh
