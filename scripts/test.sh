#!/usr/bin/env bash
# Builds Tarnwick with warnings as errors, checks its installation and package, cross-builds it
# for Windows with its tests under Wine, runs every suite and the fuzz targets under
# AddressSanitizer and UndefinedBehaviorSanitizer (the reliability suite runs there only), the
# pass's tests under ThreadSanitizer, and runs every other test suite of the plain build. The
# main test pass comes last, so that its summary closes the output.
set -euo pipefail
cd "$(dirname "$0")/.."
# The tests name files in UTF-8 and read the tools' messages in English, whatever locale (or
# none) the machine has; C.UTF-8 is part of every Debian system.
export LC_ALL=C.UTF-8
unset LANGUAGE
scripts/install-deps.sh
cmake --preset ci --fresh
cmake --build --preset ci
scripts/check-package.sh
scripts/test-windows.sh
cmake --workflow --preset sanitize --fresh
cmake --workflow --preset tsan --fresh
ctest --preset ci
