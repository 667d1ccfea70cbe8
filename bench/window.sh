#!/usr/bin/env bash
# The real holmcrest on a virtual X display: time from starting the program until its window is
# shown (it shows only once its first frame is drawn) and until its home screen is drawn, and the
# memory of the running window, with an empty data folder and with the 2,000-employee folder
# (60,000 attendance days).
# Usage: bench/window.sh [build-folder]   (default build/release; makes the folder on first use)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build/release}")
grab=$build/tests/host/screen_grab
# -noreset: by default the X server resets each time its last client leaves (here after every
# xwininfo probe); each reset takes a few hundred milliseconds, and a program that connects during
# one can be turned away ("could not connect to display": seen once, on a fresh machine).
if [ -z "${WINDOW_BENCH_INSIDE_X:-}" ]; then
    WINDOW_BENCH_INSIDE_X=1 exec xvfb-run -a -s "-screen 0 1400x800x24 -noreset" "$0" "$@"
fi
# A busy machine may take a while to bring the virtual display up.
for _ in $(seq 1 100); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.1; done
data=/tmp/tallivant-bench-2000-60000-2000-2000
[ -f "$data/attendance.json.json" ] ||
    "$build/bench/store_bench" --benchmark_filter="BM_LoadAll/2000" --benchmark_min_time=0.01 >/dev/null

# Runs holmcrest on the folder (empty when none) `runs` times; prints the start times and the RSS.
measure() {
    local folder=$1 runs=$2 home
    home=$(mktemp -d)
    mkdir -p "$home/quorbel/Holmcrest"
    if [ -n "$folder" ]; then ln -s "$folder" "$home/quorbel/Holmcrest/tallivant"; fi
    local times=() cpu=() home_times=() home_cpu=() rss=0 ticks
    ticks=$(getconf CLK_TCK)
    for _ in $(seq 1 "$runs"); do
        local start end pid
        start=$(date +%s%N)
        XDG_DATA_HOME=$home QT_QPA_PLATFORM=xcb "$build/host/holmcrest" 2>"$home/stderr" &
        pid=$!
        until xwininfo -name Holmcrest 2>/dev/null | grep -q IsViewable; do
            kill -0 "$pid" 2>/dev/null || { echo "holmcrest ended:"; cat "$home/stderr"; exit 1; }
            sleep 0.005
        done
        end=$(date +%s%N)
        times+=($(((end - start) / 1000000)))
        # CPU time the program used until then (user + system), telling its own cost from waiting
        # on a busy machine.
        cpu+=($(awk -v t="$ticks" '{print int(($14 + $15) * 1000 / t)}' "/proc/$pid/stat"))
        # The window shows the page colour first and its home screen once the tables are read: grab
        # the screen until it shows drawn text. Each grab takes tens of milliseconds, so this time
        # is an upper bound.
        until "$grab" "$home/screen.png" >/dev/null 2>&1; do
            kill -0 "$pid" 2>/dev/null || { echo "holmcrest ended:"; cat "$home/stderr"; exit 1; }
        done
        end=$(date +%s%N)
        home_times+=($(((end - start) / 1000000)))
        home_cpu+=($(awk -v t="$ticks" '{print int(($14 + $15) * 1000 / t)}' "/proc/$pid/stat"))
        sleep 1
        rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
        kill "$pid"
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$home"
    echo "start to shown window, wall (ms): ${times[*]}"
    echo "start to shown window, CPU (ms):  ${cpu[*]}"
    echo "start to home screen drawn, wall (ms, upper bound): ${home_times[*]}"
    echo "start to home screen drawn, CPU (ms):  ${home_cpu[*]}"
    echo "memory of the running window (VmRSS): $((rss / 1024)) MiB"
}

echo "== empty data folder"
measure "" 5
echo "== 2,000 employees, 60,000 attendance days ($(du -sm "$data" | cut -f1) MiB on disk)"
measure "$data" 5
