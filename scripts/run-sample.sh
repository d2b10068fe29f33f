#!/usr/bin/env bash
# Builds Tarnwick and opens it on a fresh copy of the sample games storage, so that the
# repository's own copy is never touched: the window where a display is available (press
# Recover there), otherwise one recovery pass of tarnwick-cli, which it says. Only the program
# that runs is built. The copy is removed when the script ends; with --keep it stays, and its
# path is shown.
#   scripts/run-sample.sh [--keep]
set -euo pipefail
cd "$(dirname "$0")/.."
usage="Usage: scripts/run-sample.sh [--keep]"
keep=false
for argument in "$@"; do
    case "$argument" in
        --keep) keep=true ;;
        -h | --help)
            echo "$usage"
            exit 0
            ;;
        *)
            echo "run-sample.sh: unknown argument '$argument'" >&2
            echo "$usage" >&2
            exit 2
            ;;
    esac
done
scripts/install-deps.sh
cmake --preset dev >/dev/null
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    target=tarnwick
    program=build/dev/app/qt/tarnwick
else
    target=tarnwick-cli
    program=build/dev/cli/tarnwick-cli
fi
cmake --build --preset dev --target "$target"

storage="$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-sample-XXXXXX")"
if $keep; then
    trap 'echo; echo "The copy of the sample games storage stays in $storage"' EXIT
else
    trap 'rm -rf "$storage"' EXIT
fi
cp -R sample/. "$storage/"
echo "Sample games storage copied to $storage"
if [ "$target" = tarnwick-cli ]; then
    echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set): running one pass of"
    echo "tarnwick-cli over the copy instead of opening the window"
fi
echo
"$program" "$storage"
