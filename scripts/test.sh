#!/usr/bin/env bash
# Builds Tarnwick with warnings as errors, checks its installation and package, cross-builds it
# for Windows with its tests under Wine, runs every suite and the fuzz targets under
# AddressSanitizer and UndefinedBehaviorSanitizer (the reliability suite at a smaller size), the
# pass's tests under ThreadSanitizer, the tests that wait for another process or thread (the
# reliability suite at its full size among them) once with every core busy, and every other test
# suite of the plain build. The main test pass comes last, so that its summary closes the output.
#   scripts/test.sh            as CI runs it
#   scripts/test.sh --busy     all of it with a busy loop on every core beside it, as on a
#                              machine that builds or tests something else meanwhile
set -euo pipefail
cd "$(dirname "$0")/.."
busy=false
case "${1-}" in
    "") ;;
    --busy) busy=true ;;
    *) echo "usage: scripts/test.sh [--busy]" >&2; exit 2 ;;
esac
# The tests name files in UTF-8 and read the tools' messages in English, whatever locale (or
# none) the machine has; C.UTF-8 is part of every Debian system.
export LC_ALL=C.UTF-8
unset LANGUAGE

# Busy loops, one a core, at the tests' own priority: nothing the tests wait for may depend on
# having the processor when they want it.
busy_loops=()
start_busy_loops() {
    local core
    for core in $(seq "$(nproc)"); do
        (while :; do :; done) &
        busy_loops+=($!)
    done
    echo "== ${#busy_loops[@]} busy loops beside the tests"
}
stop_busy_loops() {
    [ ${#busy_loops[@]} -eq 0 ] && return 0
    kill "${busy_loops[@]}" 2>/dev/null || true
    wait "${busy_loops[@]}" 2>/dev/null || true
    busy_loops=()
}
trap stop_busy_loops EXIT

scripts/install-deps.sh
if $busy; then
    start_busy_loops
fi
cmake --preset ci --fresh
cmake --build --preset ci
scripts/check-package.sh
scripts/test-windows.sh
cmake --workflow --preset sanitize --fresh
cmake --workflow --preset tsan --fresh
if ! $busy; then
    start_busy_loops
fi
ctest --preset busy
if ! $busy; then
    stop_busy_loops
fi
ctest --preset ci
