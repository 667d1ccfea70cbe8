#!/usr/bin/env bash
# Builds the program and starts the window. With arguments, runs the command-line tool with them
# instead. On a machine without a display it says so and shows the tool's demonstration: the sample
# company in a scratch folder, its dashboard and this month's payroll.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
if [ $# -gt 0 ]; then
    cmake --build --preset release --target tallivant
    exec ./build/release/cli/tallivant "$@"
fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    cmake --build --preset release --target holmcrest
    exec ./build/release/host/holmcrest
fi
cmake --build --preset release --target tallivant >/dev/null
echo "No display here, so instead of the window: the command-line tool with the sample company."
demo=$(mktemp -d)
trap 'rm -rf "$demo"' EXIT
tool=./build/release/cli/tallivant
"$tool" --data "$demo" sample
echo "--- dashboard"
"$tool" --data "$demo" dashboard
echo "--- payroll this month"
"$tool" --data "$demo" report payroll-this-month
