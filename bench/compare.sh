#!/usr/bin/env bash
# Loading side by side with an earlier commit: builds that commit's tool and, from this tree's
# benchmark source, its store benchmark once (in build/compare-<commit>), then alternates the two
# BM_LoadAll/2000 runs for a number of rounds, so that both see the same machine load, and prints
# the medians and their ratio. Then the peak memory and
# time of whole tool runs on the same data folder, old and new.
# Usage: bench/compare.sh [commit] [rounds]   (default: b828534, the code before the leaner loading;
# 9 rounds). Run from a built release tree.
set -euo pipefail
cd "$(dirname "$0")/.."
base=${1:-b828534}
rounds=${2:-9}
new=build/release
old=build/compare-$base

if [ ! -x "$old/bench/store_bench" ]; then
    src=$(mktemp -d)
    git worktree add --detach "$src" "$base" >/dev/null
    # Both sides run the same benchmark code, so only the code under test differs.
    cp bench/store_bench.cpp "$src/bench/store_bench.cpp"
    cmake -S "$src" -B "$old" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALLIVANT_BENCH=ON >/dev/null
    cmake --build "$old" -j2 --target store_bench tallivant >/dev/null
    git worktree remove --force "$src"
fi

load_ms() {
    "$1/bench/store_bench" --benchmark_filter=BM_LoadAll/2000 --benchmark_min_time=0.5 2>/dev/null |
        awk '/^BM_LoadAll/ {print $2}'
}

olds=()
news=()
for ((i = 1; i <= rounds; i++)); do
    o=$(load_ms "$old")
    n=$(load_ms "$new")
    olds+=("$o")
    news+=("$n")
    echo "round $i: old $o ms, new $n ms"
done
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
mo=$(median "${olds[@]}")
mn=$(median "${news[@]}")
echo "BM_LoadAll median: old $mo ms, new $mn ms, new/old = $(awk -v a="$mn" -v b="$mo" 'BEGIN {printf "%.2f", a / b}')"

data=/tmp/tallivant-bench-2000-60000-2000-2000
input=$(du -sk --apparent-size "$data" | cut -f1)
echo "data folder: $input KB"
for command in "list employees" "report payroll-this-month" "dashboard"; do
    for side in old new; do
        dir=$old
        [ "$side" = new ] && dir=$new
        # shellcheck disable=SC2086
        /usr/bin/time -f "%e %M" "$dir/cli/tallivant" --data "$data" --today 2026-06-15 $command \
            2>/tmp/compare-time >/dev/null
        read -r seconds kb </tmp/compare-time
        echo "$side $command: ${seconds} s, peak RSS $kb KB ($(awk -v a="$kb" -v b="$input" 'BEGIN {printf "%.1f", a / b}')x the input)"
    done
done
