#!/bin/sh
# tarnwick.exe as a user meets it: started under Wine on a copy of the sample storage, Recover
# pressed with the mouse, the window closed with Alt+F4; then the program's exit status and every
# file of the storage are checked. Every wait is bounded, so that the test ends by itself.
#   smoke-test.sh WINE-RUN TARNWICK.EXE WAIT-FOR-WINDOW.EXE SAMPLE GOLDEN
set -eu
wine_run=$1 program=$2 wait_for_window=$3 sample=$4 golden=$5

work="$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-smoke-XXXXXX")"
pid=""
cleanup() {
    [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

mkdir "$work/Games" "$work/expected"
cp -R "$sample/." "$work/Games/"
cp -R "$sample/." "$work/expected/"
cp -R "$golden/sample-after/." "$work/expected/"
storage="Z:$(printf '%s' "$work/Games" | tr / '\\')"

DISPLAY="$("$wine_run" --display)"
export DISPLAY
("$wine_run" "$program" "$storage" >"$work/out.log" 2>&1; echo $? >"$work/status") &
pid=$!

origin="$(timeout 300 "$wine_run" "$wait_for_window" 240 | tr -d '\r')" && [ -n "$origin" ] || {
    echo "the window did not open" >&2
    exit 1
}
x=${origin% *} y=${origin#* }
# The middle of Button1: 5,5 and 75x25 within Panel1, which starts 430 pixels down. A window
# that is shown before it takes clicks, as on a busy machine, is clicked again until the pass
# has begun: it takes the storage's lock in .tarnwick.
for _ in 1 2 3 4 5; do
    xdotool mousemove $((x + 42)) $((y + 447)) click 1
    for _ in $(seq 300); do
        [ -e "$work/Games/.tarnwick" ] && break 2
        sleep 0.1
    done
done
# The window is closed once the pass has left every file as it should be, however long a busy
# machine takes for that.
for _ in $(seq 1200); do
    diff -r -q -x .tarnwick "$work/expected" "$work/Games" >/dev/null 2>&1 && break
    sleep 0.1
done
xdotool key alt+F4
for _ in $(seq 1200); do
    [ -s "$work/status" ] && break
    sleep 0.1
done
if [ ! -s "$work/status" ]; then
    echo "tarnwick.exe did not end after Alt+F4" >&2
    exit 1
fi
pid=""
status="$(cat "$work/status")"
[ "$status" = 0 ] || { echo "tarnwick.exe ended with status $status" >&2; exit 1; }
# The pass keeps its undo journal in the storage; the games' files are compared without it.
[ -d "$work/Games/.tarnwick/journal" ] || { echo "no undo journal was kept" >&2; exit 1; }
diff -r -x .tarnwick "$work/expected" "$work/Games"
echo "tarnwick.exe recovered the sample storage and ended with status 0"
