#!/usr/bin/env bash
# Runs a command inside one Wine session of the Windows build's Wine prefix, on a virtual X display
# when there is no display, so that the window tests have a screen:
#   scripts/wine-session.sh ctest --preset windows-cross
# The prefix is made on first use (scripts/wine-prefix.sh). One Wine server is kept up for the
# whole command: without it each program start costs seconds.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [[ -z ${DISPLAY:-} && -z ${WINE_SESSION_INSIDE_X:-} ]] && command -v xvfb-run >/dev/null; then
    # -noreset: the X server would otherwise reset each time its last client leaves.
    WINE_SESSION_INSIDE_X=1 exec xvfb-run -a -s "-screen 0 1400x800x24 -noreset" "$0" "$@"
fi
export WINEPREFIX=${WINEPREFIX:-$root/build/windows-cross/wineprefix} WINEDEBUG=-all
bash "$root/scripts/wine-prefix.sh"
# The server and Wine's own services it starts outlive this script's commands: they get no handle
# on its output, or whoever reads that output (ctest, a pipe) would wait for them to end.
wineserver -p </dev/null >/dev/null 2>&1
trap 'wineserver -k || true' EXIT
wine cmd /c exit </dev/null >/dev/null 2>&1
"$@"
