#!/usr/bin/env bash
# Builds Tarnwick and opens it on a fresh copy of the sample games storage, so that the
# repository's own copy is never touched: the window where a display is available (press
# Recover there), otherwise one recovery pass of tarnwick-cli.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev

storage="$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-sample-XXXXXX")"
cp -R sample/. "$storage/"
echo "Sample games storage copied to $storage"
echo
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    build/dev/app/qt/tarnwick "$storage"
else
    build/dev/cli/tarnwick-cli "$storage"
fi
