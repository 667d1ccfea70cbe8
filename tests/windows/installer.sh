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
wine cmd /c exit
wineserver -p
trap 'wineserver -k || true' EXIT
cp "$setup" "$work/tallivant-setup.exe"

install() {
    local status=0
    wine "$work/tallivant-setup.exe" /S || status=$?
    [[ $status == 0 ]] || fail "the installer ended with $status"
}
program_files="$WINEPREFIX/drive_c/Program Files/Tallivant"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tallivant'
entry() { # the value of the "Apps & features" entry, wherever the installer's registry view put it
    { wine reg query "$uninstall_key" /v "$1" 2>/dev/null || wine reg query "$uninstall_key" /v "$1" /reg:32 2>/dev/null; } |
        tr -d '\r' | awk -v name="$1" '$1 == name {sub(/^[^ ]+ +[^ ]+ +/, ""); print}'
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
[[ $(wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s /reg:32 2>/dev/null |
     grep -c 'DisplayName.*Tallivant' || true) -le 1 ]] || fail "a second Apps & features entry appeared"

# _?= runs the uninstaller in place, so this waits for it to finish.
status=0
wine "$program_files/Uninstall.exe" /S '_?=C:\Program Files\Tallivant' || status=$?
[[ $status == 0 ]] || fail "the uninstaller ended with $status"
rm -f "$program_files/Uninstall.exe" # run in place, it cannot delete itself
for file in holmcrest.exe app.dll tallivant.exe Qt6Widgets.dll platforms/qwindows.dll; do
    [[ ! -e "$program_files/$file" ]] || fail "$file was left behind"
done
[[ -z $(entry DisplayVersion) ]] || fail "the Apps & features entry was left behind"
[[ -z $(find "$WINEPREFIX/drive_c" -path '*Start Menu/Programs/Tallivant*' -name '*.lnk') ]] ||
    fail "the Start-menu shortcut was left behind"
[[ -f "$data/kept.txt" ]] || fail "uninstalling deleted the user's data"
echo "installed, ran, upgraded in place and uninstalled; the user's data stayed"
