#!/usr/bin/env bash
# Takes docs/screenshot-linux.png: opens tarnwick on a synthetic storage of 300 folders of mixed
# outcomes on a virtual screen (Xvfb, with the IceWM window manager, which honours the window's
# frame hints), presses Recover with the mouse, chooses the overview's "archive not found" entry
# from the keyboard, shoots the screen and closes the window. Then takes
# docs/screenshot-linux-pass.png during a pass over a synthetic storage of 30,000 folders, once
# half of the files that the pass rewrites have been rewritten: large enough that the pass is
# still running when the script sees it half-way.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh xdotool icewm imagemagick
cmake --preset dev >/dev/null
cmake --build --preset dev --target tarnwick tarnwick-cli tarnwick-bench-generate

work="$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-screenshot-XXXXXX")"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

build/dev/bench/tarnwick-bench-generate "$work/Games" 300

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1160x660x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"

mkdir -p "$work/icewm"
cat >"$work/icewm/preferences" <<'PREFERENCES'
TaskBarShowWorkspaces=0
TaskBarShowClock=0
TaskBarShowCPUStatus=0
TaskBarShowNetStatus=0
TaskBarShowMailboxStatus=0
TaskBarShowStartMenu=0
TaskBarShowWindowListMenu=0
TaskBarShowShowDesktopButton=0
TaskBarShowTray=0
TaskBarShowAPMStatus=0
TaskBarShowCollapseButton=0
TaskBarShowMEMStatus=0
PREFERENCES
ICEWM_PRIVCFG="$work/icewm" icewm >"$work/icewm.log" 2>&1 &
pids+=($!)
sleep 1

(build/dev/app/qt/tarnwick "$work/Games"; echo $? >"$work/status") >"$work/tarnwick.log" 2>&1 &
pids+=($!)
window="$(timeout 20 xdotool search --sync --onlyvisible --name '^Tarnwick$' | head -1)"
sleep 1

# The middle of Button1: 5,5 and 75x25 within Panel1, which starts 430 pixels down, under the
# log and the overview.
xdotool mousemove --window "$window" 42 447 click 1
xdotool mousemove 1100 20
sleep 2
# After the pass the focus is back on Recover; going back past Check reaches the overview's
# entries from the last: desktop entry not found, no path in Exec, archive not found.
xdotool key --window "$window" shift+Tab shift+Tab shift+Tab shift+Tab space
sleep 1
import -window root docs/screenshot-linux.png

xdotool windowactivate --sync "$window" key alt+F4
for _ in $(seq 50); do [ -s "$work/status" ] && break; sleep 0.1; done
echo "docs/screenshot-linux.png taken; tarnwick exited with status $(cat "$work/status" 2>/dev/null || echo '(still running)')"

build/dev/bench/tarnwick-bench-generate "$work/Large" 30000
sync
half=$(($(build/dev/cli/tarnwick-cli --dry-run "$work/Large" | tail -1 | awk '{ print $1 }') / 2))
rm -f "$work/status"
(build/dev/app/qt/tarnwick "$work/Large"; echo $? >"$work/status") >"$work/tarnwick.log" 2>&1 &
pids+=($!)
window="$(timeout 20 xdotool search --sync --onlyvisible --name '^Tarnwick$' | head -1)"
sleep 1
xdotool mousemove --window "$window" 42 447 click 1
xdotool mousemove 1100 20
# The undo journal has a line for each file rewritten (and one for the pass): counting them is
# quick enough to catch the moment, where walking 30,000 folders is not.
for _ in $(seq 1000); do
    [ "$(cat "$work/Large/.tarnwick/journal/"*.jsonl 2>/dev/null | wc -l)" -le "$half" ] || break
    sleep 0.01
done
import -window root docs/screenshot-linux-pass.png
# Closing during the pass stops it after the folder in hand, and then the window closes.
xdotool windowactivate --sync "$window" key ctrl+q
for _ in $(seq 100); do [ -s "$work/status" ] && break; sleep 0.1; done
echo "docs/screenshot-linux-pass.png taken; tarnwick exited with status $(cat "$work/status" 2>/dev/null || echo '(still running)')"
