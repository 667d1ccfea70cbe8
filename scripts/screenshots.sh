#!/usr/bin/env bash
# Renders every screen with the sample company, light and dark, 1280 and 800 px wide, into
# build/screenshots/*.png, to be looked at next to the mock-ups; and in Arabic, Urdu, Japanese and
# German (1280 light, 800 dark) into build/screenshots/<code>/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev --target screens_snapshots
rm -rf build/screenshots
QT_QPA_PLATFORM=offscreen ./build/dev/tests/screens/screens_snapshots build/screenshots
