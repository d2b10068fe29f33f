#!/usr/bin/env bash
# Installs Tarnwick into a staging folder and validates what was installed, builds the Debian
# package, checks it with lintian, installs it on this machine, runs the installed programs over
# a copy of the sample storage, and removes the package again.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/ci}"

work="$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-package-XXXXXX")"
trap 'rm -rf "$work"' EXIT

echo "== staged install"
DESTDIR="$work/stage" cmake --install "$build" --prefix /usr >/dev/null
desktop-file-validate "$work"/stage/usr/share/applications/*.desktop
appstreamcli validate --no-net "$work"/stage/usr/share/metainfo/*.metainfo.xml
for size in 16 32 64 128 256; do
    test -f "$work/stage/usr/share/icons/hicolor/${size}x$size/apps/org.tarnwick.Tarnwick.png"
done
test -x "$work/stage/usr/bin/tarnwick"

echo "== package"
(cd "$build" && cpack -G DEB -B "$work/deb" >/dev/null)
package="$(ls "$work"/deb/tarnwick_*.deb)"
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
cp -R sample "$work/storage"
/usr/bin/tarnwick-cli "$work/storage" | tail -n 1
/usr/bin/tarnwick-cli "$work/storage" | tail -n 1 | grep -qx "Nothing to recover"
man -w tarnwick-cli >/dev/null
"${as_root[@]}" dpkg -r tarnwick >/dev/null
echo "package checks passed"
