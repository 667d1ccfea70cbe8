#!/usr/bin/env bash
# Times whole runs of the command-line tool with hyperfine on the two benchmark data folders:
# 2,000 employees (8.5 MB) and 8,000 employees with 240,000 attendance days (34 MB).
# Usage: bench/cli.sh [build-folder]   (default build/release; makes the folders on first use)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
for employees in 2000 8000; do
    data=/tmp/tallivant-bench-$employees-$((employees * 30))-$employees-$employees
    [ -f "$data/attendance.json.json" ] ||
        "$build/bench/store_bench" --benchmark_filter="BM_LoadAll/$employees" --benchmark_min_time=0.01 >/dev/null
    tool="$build/cli/tallivant --data $data --today 2026-06-15"
    # The saving command runs on a copy, so that the shared folder stays as it was made.
    scratch=$(mktemp -d)
    cp "$data"/*.json "$scratch"/
    employee=$($tool list employees | sed -n '1s/.*"id":"\([^"]*\)".*/\1/p')
    hyperfine --warmup 2 --runs 10 \
        "$tool list employees" \
        "$tool report payroll-this-month" \
        "$tool report payroll-this-month --pdf /tmp/tallivant-bench-payroll.pdf" \
        "$tool payslip $employee this --pdf /tmp/tallivant-bench-payslip.pdf" \
        "$tool dashboard" \
        "$tool export attendance --csv /tmp/tallivant-bench-attendance.csv" \
        "$build/cli/tallivant --data $scratch --today 2026-06-15 add attendance employee=$employee status=Present"
    rm -rf "$scratch"
done
