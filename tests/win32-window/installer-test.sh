#!/bin/sh
# The Windows packages as a user meets them, under Wine: an older installer installed and then
# upgraded in place by this one, the installed tarnwick-cli.exe run over a copy of the sample
# storage, the installed tarnwick.exe started without arguments (it greets with the chooser
# line) and closed, the uninstall, which leaves the prefix's files as they were before; then the
# portable zip unpacked and its tarnwick-cli.exe run. Every wait is bounded.
#   installer-test.sh WINE-RUN MAKE-MSI MSI ZIP VERSION ICON WAIT-FOR-WINDOW.EXE SAMPLE GOLDEN
set -eu
wine_run=$1 make_msi=$2 msi=$3 zip=$4 version=$5 icon_file=$6 wait_for_window=$7 sample=$8
golden=$9

work="$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-installer-XXXXXX")"
pid=""
cleanup() {
    [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "$*" >&2
    exit 1
}
windows_path() {
    printf 'Z:%s' "$1" | tr / '\\'
}
wine() {
    timeout 300 "$wine_run" "$@" </dev/null
}
unix_path() {
    wine winepath -u "$1" 2>/dev/null | tr -d '\r'
}
# The files of the prefix's drive, apart from those that Windows itself keeps changing, and
# the Windows Installer's own folder, which it makes on first use.
drive_files() {
    (cd "$drive" && find . -path ./windows/temp -prune -o -path ./windows/Installer -prune -o \
        -path './users/*/Temp' -prune -o \
        -path './users/*/AppData/Local/Temp' -prune -o -print | sort)
}
# The "Apps & features" entries that name Tarnwick, as "name|version|publisher" lines.
uninstall_entries() {
    wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null |
        tr -d '\r' | awk '
            /^HKEY/ { if (name == "Tarnwick") print name "|" ver "|" pub
                      name = ""; ver = ""; pub = "" }
            $1 == "DisplayName" { name = $3 }
            $1 == "DisplayVersion" { ver = $3 }
            $1 == "Publisher" { sub(/^ *Publisher +REG_SZ +/, ""); pub = $0 }
            END { if (name == "Tarnwick") print name "|" ver "|" pub }'
}
# The icon that the entries show: the file that the installer kept for the product Tarnwick.
product_icon() {
    wine reg query 'HKLM\Software\Classes\Installer\Products' /s 2>/dev/null |
        tr -d '\r' | awk '
            /^HKEY/ { if (name == "Tarnwick") print icon
                      name = ""; icon = "" }
            $1 == "ProductName" { name = $3 }
            $1 == "ProductIcon" { sub(/^ *ProductIcon +REG_SZ +/, ""); icon = $0 }
            END { if (name == "Tarnwick") print icon }'
}
# Runs tarnwick-cli.exe at the Windows path $1 over a fresh copy of the sample storage and
# checks its output and every file against the golden ones.
check_cli_pass() {
    rm -rf "$work/Games" "$work/expected"
    mkdir "$work/Games" "$work/expected"
    cp -R "$sample/." "$work/Games/"
    cp -R "$sample/." "$work/expected/"
    cp -R "$golden/sample-after/." "$work/expected/"
    wine "$1" "$(windows_path "$work/Games")" >"$work/out.txt" 2>"$work/err.txt" ||
        fail "$1 ended with status $?: $(cat "$work/err.txt")"
    tr -d '\r' <"$work/out.txt" | diff "$golden/sample-pass-windows.txt" - ||
        fail "$1 logged otherwise than the golden file"
    diff -r -x .tarnwick "$work/expected" "$work/Games" || fail "$1 left other files"
}

drive="$(unix_path 'C:\')"
[ -d "$drive" ] || fail "no drive C: in the Wine prefix"
program_files="$(unix_path 'C:\Program Files\Tarnwick')"
drive_files >"$work/before.txt"

# An older version first, which this one replaces in place.
"$make_msi" 0.0.1 "$work/tarnwick-0.0.1.msi" >/dev/null 2>&1 || fail "no older installer made"
wine msiexec /i "$(windows_path "$work/tarnwick-0.0.1.msi")" /qn || fail "the older one did not install"
[ "$(uninstall_entries)" = "Tarnwick|0.0.1|The Tarnwick developers" ] ||
    fail "the older one's entry: $(uninstall_entries)"
wine msiexec /i "$(windows_path "$msi")" /qn || fail "msiexec /i ended with status $?"
[ "$(uninstall_entries)" = "Tarnwick|$version|The Tarnwick developers" ] ||
    fail "after the upgrade, the entries are: $(uninstall_entries)"
icon="$(product_icon)"
case "$icon" in
    *\\tarnwick.ico) cmp -s "$(unix_path "$icon")" "$icon_file" || fail "the entry's icon $icon is not the program's" ;;
    *) fail "the entry shows no icon of the program: '$icon'" ;;
esac
[ "$(ls "$program_files" | tr '\n' ' ')" = "LICENSE.txt README.txt tarnwick-cli.exe tarnwick.exe " ] ||
    fail "installed: $(ls "$program_files" | tr '\n' ' ')"
# The temporary folders are left out: the other tests under the same prefix make and remove
# storages there meanwhile.
shortcut="$(cd "$drive" && find . -path ./windows/temp -prune -o -path './users/*/Temp' -prune -o \
    -path './users/*/AppData/Local/Temp' -prune -o -name Tarnwick.lnk -print)"
case "$shortcut" in
    *"/Start Menu/Programs/Tarnwick.lnk") ;;
    *) fail "no Start-menu entry, found: $shortcut" ;;
esac

check_cli_pass 'C:\Program Files\Tarnwick\tarnwick-cli.exe'

# The installed window walks nothing of its own: it asks for a storage.
("$wine_run" 'C:\Program Files\Tarnwick\tarnwick.exe' </dev/null >"$work/window.log" 2>&1
 echo $? >"$work/status") &
pid=$!
wine "$wait_for_window" 240 --log --close | tr -d '\r' >"$work/greeting.txt" ||
    fail "the installed window did not open"
for _ in $(seq 1200); do
    [ -s "$work/status" ] && break
    sleep 0.1
done
[ -s "$work/status" ] || fail "the installed window did not close"
pid=""
[ "$(cat "$work/status")" = 0 ] || fail "tarnwick.exe ended with status $(cat "$work/status")"
cat >"$work/greeting-expected.txt" <<'GREETING'
Usage: tarnwick.exe [RootPath] [FileMask]
  where [RootPath] - path to the games storage;
  where [FileMask] - game archive file mask.

File mask is set to "*.7z"
Choose a games storage with "Choose storage…"
GREETING
diff "$work/greeting-expected.txt" "$work/greeting.txt" || fail "the installed window greeted otherwise"

wine msiexec /x "$(windows_path "$msi")" /qn || fail "msiexec /x ended with status $?"
[ ! -e "$program_files" ] || fail "left in Program Files: $(ls "$program_files")"
[ -z "$(uninstall_entries)" ] || fail "entry left: $(uninstall_entries)"
drive_files >"$work/after.txt"
diff "$work/before.txt" "$work/after.txt" || fail "the uninstall left the drive otherwise"
[ -z "$(ls -A "$drive/windows/Installer")" ] ||
    fail "the installer's copies are left: $(ls -A "$drive/windows/Installer")"

# The portable zip.
mkdir "$work/zip"
unzip -q "$zip" -d "$work/zip"
name="$(basename "$zip" .zip)"
[ "$(ls "$work/zip" | tr '\n' ' ')" = "$name " ] || fail "the zip holds: $(ls "$work/zip")"
[ "$(ls "$work/zip/$name" | tr '\n' ' ')" = "LICENSE.txt README.txt tarnwick-cli.exe tarnwick.exe " ] ||
    fail "the zip's folder holds: $(ls "$work/zip/$name" | tr '\n' ' ')"
[ "$(wine "$(windows_path "$work/zip/$name/tarnwick-cli.exe")" --version | tr -d '\r')" = "tarnwick-cli $version" ] ||
    fail "the zip's tarnwick-cli.exe --version: $(wine "$(windows_path "$work/zip/$name/tarnwick-cli.exe")" --version)"
check_cli_pass "$(windows_path "$work/zip/$name/tarnwick-cli.exe")"
echo "installed, upgraded, ran and removed tarnwick $version; the zip unpacked and ran"
