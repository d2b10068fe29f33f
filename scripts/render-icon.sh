#!/usr/bin/env bash
# Renders the application icon's five sizes (32-bit RGBA PNG) from its one source drawing,
# app/icon/tarnwick.svg. The PNGs are committed, so that building needs no renderer; run this
# after changing the drawing.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh librsvg2-bin file
for size in 256 128 64 32 16; do
    rsvg-convert --width "$size" --height "$size" --format png \
        --output "app/icon/tarnwick-$size.png" app/icon/tarnwick.svg
    file "app/icon/tarnwick-$size.png" | grep -q "$size x $size, 8-bit/color RGBA" ||
        { echo "app/icon/tarnwick-$size.png is not a $size x $size RGBA image" >&2; exit 1; }
done
