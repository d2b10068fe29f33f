#!/usr/bin/env bash
# Builds Tarnwick with warnings as errors, checks its installation and package, cross-builds it
# for Windows with its tests under Wine, runs every suite and the fuzz targets under
# AddressSanitizer and UndefinedBehaviorSanitizer, the pass's tests under ThreadSanitizer, and
# runs every test suite, the reliability suite included. The main test pass comes last, so that
# its summary closes the output.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset ci --fresh
cmake --build --preset ci
scripts/check-package.sh build/ci
scripts/test-windows.sh
cmake --workflow --preset sanitize --fresh
cmake --workflow --preset tsan --fresh
ctest --preset ci
