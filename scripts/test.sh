#!/usr/bin/env bash
# Builds Tarnwick with warnings as errors and runs every test suite, the reliability suite
# included; then builds it again with Clang under AddressSanitizer and UndefinedBehaviorSanitizer
# and runs every suite and the fuzz targets there.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --workflow --preset ci --fresh
cmake --workflow --preset sanitize --fresh
