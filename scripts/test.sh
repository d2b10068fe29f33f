#!/usr/bin/env bash
# Builds Tarnwick with warnings as errors and runs every test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --workflow --preset ci --fresh
scripts/check-package.sh build/ci
