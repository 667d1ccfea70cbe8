#!/usr/bin/env bash
# The sync service's speed, on SQLite with one instance and on PostgreSQL with two:
#  - a pull page with 1,000,000 stored items, in process (bench_syncd: Google Benchmark) and over
#    HTTP from a running instance (bench/syncd_load.py pull);
#  - 100 clients at once, each pushing 150 items at a time (bench/syncd_load.py push):
#    throughput and latency percentiles.
# The stores are filled first. The SQLite one is kept under /tmp/tallivant-bench-syncd for later
# runs; PostgreSQL runs on a throwaway cluster (scripts/with-postgres.sh) with fsync on, so that
# both count the flushes a real server makes.
#
# Usage: bench/syncd.sh [BUILD_DIR]   (default build/release, which must hold tallivant-syncd and
#        syncd_bench: cmake --build --preset release --target tallivant-syncd syncd_bench)
# ROUNDS (default 5) sets how many pushes each client makes one after another.
set -euo pipefail
cd "$(dirname "$0")/.."

stage="all"
if [ "${1:-}" = "--postgres" ]; then
    stage="postgres"
    shift
fi
build="${1:-build/release}"
syncd="$build/server/tallivant-syncd"
bench="$build/bench/syncd_bench"
load=(/usr/bin/python3 bench/syncd_load.py)
rounds="${ROUNDS:-5}"
# The account that syncd_bench makes and fills in every store.
bench_key="7d1f0a9c3b5e48d2a6c4f1e09b8d7c6a5f4e3d2c1b0a99887766554433221100"
for f in "$syncd" "$bench"; do
    [ -x "$f" ] || { echo "$f is missing: cmake --build --preset release --target tallivant-syncd syncd_bench" >&2; exit 2; }
done

work="$(mktemp -d /tmp/tallivant-bench-syncd-run.XXXXXX)"
pids=()
failed=0 # a load with refused or failed requests; the other figures are still measured
finish() {
    for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2> /dev/null || true; done
    rm -rf "$work"
}
trap finish EXIT

# serve DB: starts an instance on a free loopback port and puts its address in $served.
serve() {
    local port
    port="$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
    "$syncd" --db "$1" serve --listen "127.0.0.1:$port" >> "$work/syncd-$port.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do
        if (exec 3<> "/dev/tcp/127.0.0.1/$port") 2> /dev/null; then
            served="http://127.0.0.1:$port"
            return 0
        fi
        sleep 0.1
    done
    cat "$work/syncd-$port.log" >&2
    return 1
}

# measure LABEL DB URL...: pull pages from the filled account, then the push load on a new account.
measure() {
    local label="$1" db="$2"
    shift 2
    local urls
    urls="$(IFS=,; echo "$*")"
    echo "== $label: pull over HTTP"
    "${load[@]}" pull --url "$1" --key "$bench_key" || failed=1
    echo "== $label: push load"
    local key
    key="$("$syncd" --db "$db" account add "load-$(date +%s%N)")"
    "${load[@]}" push --url "$urls" --key "$key" --clients 100 --items 150 --rounds "$rounds" || failed=1
}

if [ "$stage" = "all" ]; then
    echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
    echo "== SQLite: pull page in process"
    "$bench" --benchmark_filter='BM_PullPage/sqlite'
    db="${TALLIVANT_BENCH_SQLITE:-/tmp/tallivant-bench-syncd/sync-1m.db}"
    serve "$db"
    measure "SQLite, one instance" "$db" "$served"
    for pid in "${pids[@]}"; do kill "$pid"; wait "$pid" || true; done
    pids=()
    TALLIVANT_PG_FSYNC=on bash scripts/with-postgres.sh bash "$0" --postgres "$build" || failed=1
    exit $failed
fi

if [ -z "${TALLIVANT_TEST_PG:-}" ]; then
    echo "No PostgreSQL cluster: the PostgreSQL figures are left out." >&2
    exit 0
fi
name="tallivant_bench_$$"
psql "$TALLIVANT_TEST_PG" -qAtc "CREATE DATABASE $name"
export TALLIVANT_BENCH_PG="${TALLIVANT_TEST_PG%/*}/$name"
echo "== PostgreSQL: pull page in process"
"$bench" --benchmark_filter='BM_PullPage/postgresql'
# The fill leaves gigabytes of write-ahead log behind: flush it now rather than in the middle of the
# push load.
psql "$TALLIVANT_BENCH_PG" -qAtc "CHECKPOINT"
serve "$TALLIVANT_BENCH_PG"
first="$served"
serve "$TALLIVANT_BENCH_PG"
measure "PostgreSQL, two instances" "$TALLIVANT_BENCH_PG" "$first" "$served"
exit $failed
