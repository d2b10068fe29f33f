#!/usr/bin/env bash
# Builds Tarnwick and runs one recovery pass over a fresh copy of the sample games storage, so
# that the repository's own copy is never touched.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev

storage="$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-sample-XXXXXX")"
cp -R sample/. "$storage/"
echo "Sample games storage copied to $storage"
echo
build/dev/cli/tarnwick-cli "$storage"
