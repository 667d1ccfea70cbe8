#!/usr/bin/env bash
# Starts the real holmcrest on a virtual X display with a fresh data folder, waits for its window,
# checks its caption and size, takes a screenshot that must show a drawn window, and closes it.
#   smoke.sh HOLMCREST SCREEN_GRAB OUTPUT.png
set -euo pipefail
holmcrest=$1 grab=$2 out=$3
# -noreset: by default the X server resets each time its last client leaves (here after every
# xwininfo probe); each reset takes a few hundred milliseconds, and a program that connects during
# one can be turned away ("could not connect to display": seen once, on a fresh machine).
if [ -z "${SMOKE_INSIDE_X:-}" ]; then
    command -v xvfb-run >/dev/null || { echo "xvfb-run is not installed"; exit 77; }
    SMOKE_INSIDE_X=1 exec xvfb-run -a -s "-screen 0 1400x800x24 -noreset" "$0" "$@"
fi
# A busy machine may take a while to bring the virtual display up.
for _ in $(seq 1 100); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.1; done
xwininfo -root >/dev/null 2>&1 || { echo "the virtual display did not come up"; exit 1; }
data=$(mktemp -d)
trap 'rm -rf "$data" "$data.stderr"' EXIT
export XDG_DATA_HOME=$data QT_QPA_PLATFORM=xcb
# Starts holmcrest and waits for its window. Turned away by the display itself (not a fault of
# the program), it is started again, at most three times in all.
shown=""
for attempt in 1 2 3; do
    "$holmcrest" 2>"$data.stderr" &
    pid=$!
    for _ in $(seq 1 100); do
        if info=$(xwininfo -name Holmcrest 2>/dev/null) && grep -q "IsViewable" <<<"$info"; then
            shown=yes
            break 2
        fi
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && break
    cat "$data.stderr"
    grep -q "could not connect to display" "$data.stderr" ||
        { echo "holmcrest ended before showing its window"; exit 1; }
    echo "the display turned holmcrest away (attempt $attempt)"
    sleep 0.5
done
[ -n "$shown" ] || { echo "no window named Holmcrest appeared"; cat "$data.stderr"; kill "$pid" 2>/dev/null; exit 1; }
width=$(awk '/Width:/ {print $2}' <<<"$info")
height=$(awk '/Height:/ {print $2}' <<<"$info")
echo "window: ${width}x${height}"
[ "$width" = 1280 ] && [ "$height" = 720 ] || { echo "expected 1280x720"; kill "$pid"; exit 1; }
# The window shows the page colour first and the home screen once the tables are read.
drawn=""
for _ in $(seq 1 50); do
    if "$grab" "$out" >/dev/null 2>&1; then drawn=yes; break; fi
    sleep 0.1
done
[ -n "$drawn" ] || { "$grab" "$out"; kill "$pid"; exit 1; }
[ -d "$data/quorbel/Holmcrest/tallivant" ] || { echo "no data folder was made"; kill "$pid"; exit 1; }
kill -0 "$pid" || { echo "holmcrest ended early"; exit 1; }
kill -TERM "$pid"
wait "$pid" || true
echo "holmcrest started, drew its window and was closed"
