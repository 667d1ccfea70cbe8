#!/usr/bin/env bash
# The installer in a fresh Wine prefix, silently, as an administrator deploying it would: it
# installs into Program Files with a Start-menu shortcut and an "Apps & features" entry (version,
# publisher), the installed programs run with only the DLLs it brought, a second run upgrades in
# place, and uninstalling removes the program but keeps the user's data folder.
#   installer.sh SETUP_EXE SMOKE_SH WORK_DIR
set -euo pipefail
setup=$1 smoke=$2 work=$3
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
fail() { echo "FAIL: $*"; exit 1; }
[[ -f $setup ]] || fail "$setup is missing"
rm -rf "$work"
mkdir -p "$work"
export WINEPREFIX=$work/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Nothing from the build: the installed programs must find every DLL in their own folder.
unset WINEPATH
bash "$root/scripts/wine-prefix.sh" >/dev/null
wineserver -p </dev/null >/dev/null 2>&1
trap 'wineserver -k || true' EXIT
wine cmd /c exit </dev/null >/dev/null 2>&1
cp "$setup" "$work/tallivant-setup.exe"

install() {
    local status=0
    wine "$work/tallivant-setup.exe" /S || status=$?
    [[ $status == 0 ]] || fail "the installer ended with $status"
}
program_files="$WINEPREFIX/drive_c/Program Files/Tallivant"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tallivant'
entry() { # a value of the "Apps & features" entry, empty when there is none
    wine reg query "$uninstall_key" /v "$1" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$1 *REG_[A-Z_]* *//p"
}

install
for file in holmcrest.exe app.dll tallivant.exe platforms/qwindows.dll styles/qwindowsvistastyle.dll \
            Qt6Widgets.dll libcrypto-3-x64.dll libcurl.dll libstdc++-6.dll Uninstall.exe; do
    [[ -f "$program_files/$file" ]] || fail "$file was not installed"
done
for unwanted in Qt6Test.dll Qt6Network.dll platforms/qoffscreen.dll; do
    [[ ! -e "$program_files/$unwanted" ]] || fail "$unwanted was installed, which the program does not use"
done
echo "installed: $(cd "$program_files" && find . -type f | wc -l) files, $(du -sh "$program_files" | cut -f1)"
[[ $(entry DisplayVersion) == "1.0.3" ]] || fail "Apps & features shows version '$(entry DisplayVersion)'"
[[ $(entry Publisher) == "quorbel" ]] || fail "Apps & features shows publisher '$(entry Publisher)'"
echo "Apps & features: $(entry DisplayName) $(entry DisplayVersion) by $(entry Publisher)"
shortcut=$(find "$WINEPREFIX/drive_c" -path '*Start Menu/Programs/Tallivant/Holmcrest.lnk' | head -n 1)
[[ -n $shortcut ]] || fail "no Start-menu shortcut"

version=$(wine "$program_files/tallivant.exe" --version | tr -d '\r')
[[ $version == "tallivant 1.0.3" ]] || fail "the installed tallivant.exe says '$version'"
bash "$smoke" wine "C:\\Program Files\\Tallivant\\holmcrest.exe" "$work/installed.png"
data=$(find "$WINEPREFIX/drive_c/users" -type d -path '*AppData/Roaming/quorbel/Holmcrest' | head -n 1)
[[ -n $data ]] || fail "the installed program made no data folder"
echo "user data" >"$data/kept.txt"

install # again: an upgrade in place
[[ -f "$program_files/holmcrest.exe" ]] || fail "the second install lost holmcrest.exe"
entries=$(wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null |
    grep -c 'DisplayName.*Tallivant' || true)
[[ $entries == 1 ]] || fail "Apps & features lists Tallivant $entries times after the upgrade"

# The uninstaller copies itself to the temporary folder and goes on from there, as it does when
# started from "Apps & features"; it is done when its last steps (the entry and the folder) are.
# (In place, with "_?=", NSIS takes the rest of the command line as the folder, which Wine hands
# over quoted.)
status=0
wine "$program_files/Uninstall.exe" /S || status=$?
[[ $status == 0 ]] || fail "the uninstaller ended with $status"
for _ in $(seq 1 600); do
    [[ ! -e $program_files && -z $(entry DisplayVersion) ]] && break
    sleep 0.1
done
for file in holmcrest.exe app.dll tallivant.exe Qt6Widgets.dll platforms/qwindows.dll; do
    [[ ! -e "$program_files/$file" ]] || fail "$file was left behind"
done
[[ -z $(entry DisplayVersion) ]] || fail "the Apps & features entry was left behind"
[[ -z $(find "$WINEPREFIX/drive_c" -path '*Start Menu/Programs/Tallivant*' -name '*.lnk') ]] ||
    fail "the Start-menu shortcut was left behind"
[[ -f "$data/kept.txt" ]] || fail "uninstalling deleted the user's data"
echo "installed, ran, upgraded in place and uninstalled; the user's data stayed"
