#!/usr/bin/env bash
# Runs a command with a throwaway PostgreSQL cluster and TALLIVANT_TEST_PG pointing at it, so that
# the tests of the sync service run against PostgreSQL too. The cluster lives in a temporary folder,
# listens on loopback only and is stopped and removed when the command ends, however it ends. As
# root the cluster runs as the `postgres` user (PostgreSQL refuses to run as root).
#
# Without PostgreSQL's binaries, or when no cluster can be made, the command still runs, without
# TALLIVANT_TEST_PG, and the PostgreSQL tests skip with a message. A TALLIVANT_TEST_PG that is set
# already is kept.
#
# Usage: scripts/with-postgres.sh COMMAND [ARG]...
set -euo pipefail

if [ $# -eq 0 ]; then
    echo "usage: $0 COMMAND [ARG]..." >&2
    exit 2
fi
if [ -n "${TALLIVANT_TEST_PG:-}" ]; then
    exec "$@"
fi

without() {
    echo "with-postgres: $1; the PostgreSQL tests will skip." >&2
    shift
    exec "$@"
}

bindir=""
for candidate in /usr/lib/postgresql/*/bin; do
    if [ -x "$candidate/initdb" ] && [ -x "$candidate/pg_ctl" ]; then
        bindir="$candidate" # the glob sorts, so the last one is the newest major version
    fi
done
if [ -z "$bindir" ]; then
    without "PostgreSQL's binaries are not installed" "$@"
fi

as_owner=()
if [ "$(id -u)" -eq 0 ]; then
    if ! id postgres > /dev/null 2>&1; then
        without "there is no postgres user to run the cluster as" "$@"
    fi
    as_owner=(runuser -u postgres --)
fi

root="$(mktemp -d "${TMPDIR:-/tmp}/tallivant-pg.XXXXXX")"
chmod 755 "$root"
mkdir "$root/data" "$root/socket" "$root/log"
if [ ${#as_owner[@]} -gt 0 ]; then
    chown postgres: "$root/data" "$root/socket" "$root/log"
    # Some containers leave /dev/null writable by root alone, and initdb and the server write to it
    # as postgres: give them a null device of their own in a mount namespace of their own.
    if ! runuser -u postgres -- test -w /dev/null; then
        mknod -m 666 "$root/null" c 1 3
        as_owner=(unshare --mount -- sh -c 'mount --bind "$0" /dev/null && exec "$@"' "$root/null" "${as_owner[@]}")
    fi
fi

started=0
cleanup() {
    if [ "$started" -eq 1 ]; then
        "${as_owner[@]}" "$bindir/pg_ctl" -D "$root/data" -m immediate -w stop > /dev/null 2>&1 || true
    fi
    rm -rf "$root"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

if ! "${as_owner[@]}" "$bindir/initdb" -D "$root/data" -U postgres --auth=trust -E UTF8 --locale=C.UTF-8 \
        > "$root/initdb.log" 2>&1; then
    cat "$root/initdb.log" >&2
    echo "with-postgres: initdb failed; the PostgreSQL tests will skip." >&2
    "$@"
    exit $?
fi

# A free port on loopback; if another process takes it before the cluster does, try another.
for _ in 1 2 3 4 5; do
    port="$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
    if "${as_owner[@]}" "$bindir/pg_ctl" -D "$root/data" -l "$root/log/server.log" -w -t 30 \
            -o "-k $root/socket -p $port -c listen_addresses=127.0.0.1 -c fsync=${TALLIVANT_PG_FSYNC:-off} -c max_connections=300" \
            start > /dev/null 2>&1; then
        started=1
        break
    fi
done
if [ "$started" -ne 1 ]; then
    cat "$root/log/server.log" >&2 || true
    echo "with-postgres: the cluster did not start; the PostgreSQL tests will skip." >&2
    "$@"
    exit $?
fi

export TALLIVANT_TEST_PG="postgresql://postgres@127.0.0.1:$port/postgres"
echo "with-postgres: a throwaway cluster listens at $TALLIVANT_TEST_PG" >&2
set +e
"$@"
status=$?
set -e
exit $status
