#!/usr/bin/env bash
# Makes the Debian package as the README says, on a fresh copy of this source tree (its tracked
# files as they are now) straight after scripts/run-sample.sh: validates the metadata in the
# source and what the package installs into a staging folder, checks the package with lintian,
# installs it on this machine, runs the installed programs over a copy of the sample storage,
# and removes the package again.
#   scripts/check-package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -gt 0 ]; then
    echo "check-package.sh: unknown argument '$1'" >&2
    echo "Usage: scripts/check-package.sh" >&2
    exit 2
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-package-XXXXXX")"
trap 'rm -rf "$work"' EXIT

echo "== metadata in the source"
appstreamcli validate --no-net packaging/*.metainfo.xml
desktop-file-validate packaging/*.desktop

echo "== fresh clone: scripts/run-sample.sh, then scripts/package.sh"
clone="$work/clone"
mkdir "$clone"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    # What a commit of the tracked files would hold now, without touching the index or a ref.
    tree="$(git stash create)"
    git archive "${tree:-HEAD}" | tar -x -C "$clone"
else
    tar -c --exclude=./build . | tar -x -C "$clone"
fi
# Without a display, as CI has it: the sample runs through tarnwick-cli.
env -u DISPLAY -u WAYLAND_DISPLAY "$clone/scripts/run-sample.sh" | tail -n 1
package="$("$clone/scripts/package.sh" | tail -n 1)"
build="$clone/build/package"

echo "== staged install"
DESTDIR="$work/stage" cmake --install "$build" --prefix /usr >/dev/null
desktop-file-validate "$work"/stage/usr/share/applications/*.desktop
appstreamcli validate --no-net "$work"/stage/usr/share/metainfo/*.metainfo.xml
for size in 16 32 64 128 256; do
    test -f "$work/stage/usr/share/icons/hicolor/${size}x$size/apps/org.tarnwick.Tarnwick.png"
done
test -x "$work/stage/usr/bin/tarnwick"

echo "== package"
dpkg-deb --info "$package" | sed -n '/Package:/,/Installed-Size:/p'
# lintian exits non-zero on errors; warnings and notes are shown but pass.
lintian --allow-root --fail-on error "$package"

if dpkg-query -W -f='${Status}' tarnwick 2>/dev/null | grep -q "install ok installed"; then
    echo "tarnwick is already installed on this machine; not touching it" >&2
    exit 1
fi
echo "== installed package"
# Installing needs root: through sudo for anyone else.
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
trap '"${as_root[@]}" dpkg -r tarnwick >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
"${as_root[@]}" dpkg -i "$package" >/dev/null
/usr/bin/tarnwick-cli --version
/usr/bin/tarnwick --help | grep -q "Ctrl+Z"
cp -R sample "$work/storage"
/usr/bin/tarnwick-cli "$work/storage" | tail -n 1
/usr/bin/tarnwick-cli "$work/storage" | tail -n 1 | grep -qx "Nothing to recover"
man -w tarnwick-cli >/dev/null
"${as_root[@]}" dpkg -r tarnwick >/dev/null
echo "package checks passed"
