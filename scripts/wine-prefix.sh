#!/usr/bin/env bash
# Makes a Wine prefix ready for the cross-built programs and their tests (once; safe to run again).
#   scripts/wine-prefix.sh [WINEPREFIX]      (default: $WINEPREFIX, else build/windows-cross/wineprefix)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX=${1:-${WINEPREFIX:-$root/build/windows-cross/wineprefix}}
export WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all
mkdir -p "$WINEPREFIX"
[[ -f $WINEPREFIX/system.reg ]] || wine wineboot -i
# Debian's Wine looks for its own fonts (Tahoma, Marlett; package fonts-wine) where it cannot open
# them: without this copy Qt's default font is a random host font and captions lack their button
# glyphs. The program's tests on the offscreen platform read the same folder (QT_QPA_FONTDIR).
mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
cp -n /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"
# On a display without a window manager (Xvfb) Wine draws window frames and titles itself.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null
wineserver -w
