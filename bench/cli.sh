#!/usr/bin/env bash
# Times whole runs of the command-line tool on the large benchmark data folder with hyperfine.
# Usage: bench/cli.sh [build-folder]   (default build/release; run store_bench once first to make
# the data folder)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
data=/tmp/tallivant-bench-2000-60000-2000-2000
tool="$build/cli/tallivant --data $data --today 2026-06-15"
[ -f "$data/attendance.json.json" ] || "$build/bench/store_bench" --benchmark_filter=BM_LoadAll >/dev/null
hyperfine --warmup 2 --runs 10 \
    "$tool list employees" \
    "$tool report payroll-this-month" \
    "$tool dashboard" \
    "$tool export attendance --csv /tmp/tallivant-bench-attendance.csv"
