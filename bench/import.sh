#!/usr/bin/env bash
# Import speed beside the tools a user would otherwise use, on the same files in the same run:
# a 200,000-row CSV (~15 MB) to an ImportTable against pandas.read_csv, and a 200,000-row XLSX to
# rows against openpyxl's read-only mode and against the floor of inflating and parsing its worksheet.
# Usage: bench/import.sh [build-folder]   (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
data=${TALLIVANT_IMPORT_BENCH:-/tmp/tallivant-import-bench}
export TALLIVANT_IMPORT_BENCH=$data

# The reference tools are for this benchmark only, not for building or testing the program.
missing=()
for p in python3-pandas python3-openpyxl; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -q && $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

[ -f "$data/staff.xlsx" ] || /usr/bin/python3 bench/import_data.py "$data"
[ -d "$build" ] || cmake --preset release
cmake --build "$build" --target import_bench
"$build/bench/import_bench"
/usr/bin/python3 bench/import_reference.py "$data" 3
