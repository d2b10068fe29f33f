#!/usr/bin/env bash
# Takes docs/screenshot-windows.png: tarnwick.exe under Wine, on the Windows desktop of a virtual
# screen (Xvfb), after one press of Recover on a fresh copy of the sample games storage.
#   scripts/screenshot-windows.sh --names   takes docs/screenshot-windows-names.png instead, of a
#                                           storage of games named in several scripts
set -euo pipefail
cd "$(dirname "$0")/.."
picture=docs/screenshot-windows.png
names=false
if [ "${1:-}" = "--names" ]; then
    names=true
    picture=docs/screenshot-windows-names.png
fi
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
if $names; then
    # Folder, stale archive, archive: each launcher names a version that is gone.
    while IFS='|' read -r folder old new; do
        mkdir -p "$work/Games/$folder"
        printf '[Desktop Entry]\nName=%s\nExec=runner %s/%s --full\n' "$folder" "$folder" "$old" \
            >"$work/Games/$folder/$folder.desktop"
        : >"$work/Games/$folder/$new"
    done <<'GAMES'
Café|café-v1.7z|café-v2.7z
Ωmega|ωmega-1.7z|ωmega-2.7z
Пример|пример-1.7z|пример-2.7z
ポケモン|ポケモン赤.7z|ポケモン緑.7z
🎮Quest|quest-1.7z|quest-🎮.7z
Slash|old.7z|a＼b／c＂.7z
GAMES
else
    cp -R sample/. "$work/Games/"
fi
DISPLAY="$("$wine_run" --display)"
export DISPLAY

"$wine_run" "$build/app/win32/tarnwick.exe" "Z:$(printf '%s' "$work/Games" | tr / '\\')" &
origin="$(timeout 120 "$wine_run" "$build/tests/tarnwick_wait_for_window.exe" 60 | tr -d '\r')"
x=${origin% *} y=${origin#* }
sleep 1
# The middle of Button1: 5,5 and 75x25 within Panel1, which starts 406 pixels down.
xdotool mousemove $((x + 42)) $((y + 447)) click 1
xdotool mousemove 1150 650
sleep 2
import -window root "$picture"
xdotool key alt+F4
wait
echo "$picture taken"
