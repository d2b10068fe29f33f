#!/usr/bin/env bash
# Installs the Debian 12 packages that building, testing and running Tarnwick need, when missing,
# and the packages named as arguments (the tools of one script, such as scripts/screenshot.sh).
#   scripts/install-deps.sh [PACKAGE...]            the Linux build
#   scripts/install-deps.sh --windows [PACKAGE...]  also the Windows cross build and Wine
set -euo pipefail

windows=false
if [ "${1:-}" = "--windows" ]; then
    windows=true
    shift
fi

packages=(
    cmake ninja-build g++ pkg-config libglib2.0-dev
    nlohmann-json3-dev libcli11-dev python3
    fuse3 libfuse3-dev
    libgtest-dev libgmock-dev
    libssl-dev
    desktop-file-utils acl
    appstream lintian dpkg-dev man-db
    qt6-base-dev qt6-base-dev-tools libxkbcommon-dev fonts-dejavu-core
    xvfb xauth
    dbus-x11 at-spi2-core python3-pyatspi
    clang-14 libclang-rt-14-dev
    "$@"
)
if $windows; then
    packages+=(
        g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
        googletest
        wine64 fonts-wine xdotool
        msitools wixl unzip
    )
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
run_as_root=()
[ "$(id -u)" -eq 0 ] || run_as_root=(sudo)
"${run_as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${run_as_root[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
