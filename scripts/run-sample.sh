#!/usr/bin/env bash
# Builds Tarnwick and runs one recovery pass over a fresh copy of the sample games storage.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev
