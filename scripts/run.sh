#!/usr/bin/env bash
# Builds the program and starts it. Arguments go to the tool; without any it lists the employees
# of the data folder in ./build/demo-data.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target tallivant
if [ $# -eq 0 ]; then
    set -- --data build/demo-data list employees
fi
exec ./build/release/cli/tallivant "$@"
