#!/usr/bin/env bash
# Builds everything with warnings as errors and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release
cmake --build --preset release
# The sync service's tests run against a throwaway PostgreSQL cluster as well as SQLite.
bash scripts/with-postgres.sh ctest --preset release
