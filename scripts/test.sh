#!/usr/bin/env bash
# Builds everything with warnings as errors, runs the whole test suite, then checks that every
# translation file holds every text the window shows.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release
cmake --build --preset release
# The sync service's tests run against a throwaway PostgreSQL cluster as well as SQLite.
bash scripts/with-postgres.sh ctest --preset release
python3 scripts/check-translations.py --texts-tool build/release/tools/tallivant-texts
