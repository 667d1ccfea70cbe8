#!/usr/bin/env bash
# Runs a cross-built Windows program under Wine: the windows-cross preset's emulator, through which
# ctest starts every test program and test discovery lists their cases.
#   scripts/wine-run.sh program.exe [args...]
# The Wine prefix is $WINEPREFIX, else build/windows-cross/wineprefix (scripts/wine-prefix.sh makes
# it); the DLLs come from the dependency prefix's bin/ ($WDEPS_PREFIX, else build/windows-deps/prefix).
# Wine hands a Windows program no QT_* variable of the Unix environment, only WINEQT_X as QT_X, so
# every QT_* variable set here (test properties use them) is passed on in that form.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$root/build/windows-cross/wineprefix}
deps=${WDEPS_PREFIX:-$root/build/windows-deps/prefix}
export WINEPATH="Z:${deps//\//\\}\\bin"
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
while IFS='=' read -r name _; do
    [[ $name == QT_* ]] && export "WINE$name=${!name}"
done < <(env)
# Qt's plug-ins (platforms, styles) from the prefix: the build tree has no copies beside the programs.
export WINEQT_PLUGIN_PATH=${WINEQT_PLUGIN_PATH:-"Z:${deps//\//\\}\\plugins"}
# Qt's offscreen platform on Windows finds fonts only through QT_QPA_FONTDIR; QTest writes to the
# debugger channel unless told to use standard error.
export WINEQT_QPA_FONTDIR=${WINEQT_QPA_FONTDIR:-'C:\windows\Fonts'}
export WINEQT_FORCE_STDERR_LOGGING=${WINEQT_FORCE_STDERR_LOGGING:-1}
exec wine "$@"
