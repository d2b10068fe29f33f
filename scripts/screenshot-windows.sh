#!/usr/bin/env bash
# Takes docs/screenshot-windows.png: tarnwick.exe under Wine, on the Windows desktop of a virtual
# screen (Xvfb), after one press of Recover on a fresh copy of the sample games storage.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --windows imagemagick
cmake --preset windows-x64 >/dev/null
cmake --build --preset windows-x64 --target tarnwick tarnwick_wait_for_window
build=build/windows-x64
wine_run=$build/wine-run.sh

work="$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-screenshot-XXXXXX")"
cleanup() {
    "$wine_run" --remove
    rm -rf "$work"
}
trap cleanup EXIT

"$wine_run" --fresh
mkdir -p "$work/Games"
cp -R sample/. "$work/Games/"
DISPLAY="$("$wine_run" --display)"
export DISPLAY

"$wine_run" "$build/app/win32/tarnwick.exe" "Z:$(printf '%s' "$work/Games" | tr / '\\')" &
origin="$(timeout 120 "$wine_run" "$build/tests/tarnwick_wait_for_window.exe" 60 | tr -d '\r')"
x=${origin% *} y=${origin#* }
sleep 1
# The middle of Button1: 5,5 and 75x25 within Panel1, which starts 406 pixels down.
xdotool mousemove $((x + 42)) $((y + 423)) click 1
xdotool mousemove 1150 650
sleep 2
import -window root docs/screenshot-windows.png
xdotool key alt+F4
wait
echo "docs/screenshot-windows.png taken"
