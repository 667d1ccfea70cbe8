#!/usr/bin/env bash
# Starts holmcrest.exe under Wine on the X display of the test run (a virtual one in CI), waits for
# its window "Holmcrest", takes a screenshot that must show a drawn window (more than a few
# colours), closes the window as a user would (WM_CLOSE) and expects the program to end with 0.
#   smoke.sh WINE_RUN HOLMCREST_EXE OUTPUT.png [LANGUAGE]
# Without a display it exits with 77, which ctest reports as skipped.
set -euo pipefail
wine_run=$1 exe=$2 out=$3 language=${4:-}
[[ -n ${DISPLAY:-} ]] && xwininfo -root >/dev/null 2>&1 || { echo "no X display to show the window on"; exit 77; }
command -v import >/dev/null || { echo "ImageMagick is not installed"; exit 77; }
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if [[ -n $language ]]; then
    # Wine's preferred interface languages follow the Unix locale variables.
    export LC_ALL=$language LANGUAGE=${language%%.*}
fi
"$wine_run" "$exe" >"$log" 2>&1 &
pid=$!
stop() { kill "$pid" 2>/dev/null || true; cat "$log"; }
info=""
for _ in $(seq 1 600); do
    if info=$(xwininfo -name Holmcrest 2>/dev/null) && grep -q IsViewable <<<"$info"; then break; fi
    info=""
    kill -0 "$pid" 2>/dev/null || { cat "$log"; echo "holmcrest.exe ended before showing its window"; exit 1; }
    sleep 0.1
done
[[ -n $info ]] || { stop; echo "no window named Holmcrest appeared"; exit 1; }
get() { awk -v key="$1" -F: '$1 ~ key {gsub(/ /, "", $2); print $2}' <<<"$info"; }
x=$(get "Absolute upper-left X") y=$(get "Absolute upper-left Y") width=$(get "Width") height=$(get "Height")
echo "window: ${width}x${height} at ${x},${y}"
((x >= 0 && y >= 0)) || { stop; echo "the window's top left corner is off the screen"; exit 1; }
# The window shows the page colour first and the home screen once the tables are read: wait for
# its inside (without the frame and caption, which Wine draws at once) to show more than a handful
# of colours. The screenshot keeps the whole window.
inside="$((width - 40))x$((height - 80))+$((x + 20))+$((y + 60))"
colours=0
for _ in $(seq 1 300); do
    import -window root -crop "$inside" +repage "$out.inside.png"
    colours=$(identify -format %k "$out.inside.png")
    ((colours > 32)) && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
done
import -window root -crop "${width}x${height}+${x}+${y}" +repage "$out"
rm -f "$out.inside.png"
echo "screenshot: $out, $colours colours inside the window"
((colours > 32)) || { stop; echo "the window did not draw its content"; exit 1; }
"$wine_run" taskkill /im holmcrest.exe >/dev/null 2>&1 || true
status=0
for _ in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && { stop; echo "holmcrest.exe did not end after its window was closed"; exit 1; }
wait "$pid" || status=$?
[[ $status == 0 ]] || { cat "$log"; echo "holmcrest.exe ended with $status"; exit 1; }
echo "holmcrest.exe showed its window, drew it and ended when it was closed"
