#!/usr/bin/env bash
# The Windows build, from Linux: unpacks the checked dependency prefix, cross-builds with mingw-w64
# (warnings as errors), then runs the test suites, the window, the command-line comparison and the
# installer under Wine, in one Wine session on a virtual X display.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/windows-deps.sh
cmake --preset windows-cross
cmake --build --preset windows-cross
bash scripts/wine-session.sh ctest --preset windows-cross
