#!/usr/bin/env bash
# Unpacks the Windows dependency prefix (Qt, OpenSSL, curl, zlib, pugixml, GoogleTest, Google
# Benchmark, nlohmann/json, cross-built with mingw-w64; see packages/windows-deps/README.md) into
# build/windows-deps/prefix after checking the archive against its recorded SHA-256. The
# windows-cross preset takes its toolchain file from there. Safe to run again: an already unpacked
# prefix of the same archive is kept.
#   scripts/windows-deps.sh [DEST]        (default: build/windows-deps)
set -euo pipefail
cd "$(dirname "$0")/.."
dest=${1:-build/windows-deps}
archive=$(ls packages/windows-deps/tallivant-windows-deps-*.tar.xz | sort | tail -n 1)
sum_file="$archive.sha256"
[[ -f $sum_file ]] || { echo "windows-deps: $sum_file is missing" >&2; exit 1; }
# The recorded sum names the archive by its file name; check it from the archive's folder.
(cd "$(dirname "$archive")" && sha256sum --check --quiet "$(basename "$sum_file")") ||
    { echo "windows-deps: $archive does not match its recorded SHA-256; not unpacking it" >&2; exit 1; }
stamp="$dest/prefix/.unpacked-from"
if [[ -f $stamp && $(cat "$stamp") == "$(cat "$sum_file")" ]]; then
    exit 0
fi
rm -rf "$dest/prefix" "$dest/prefix.partial"
mkdir -p "$dest/prefix.partial"
tar -xJf "$archive" -C "$dest/prefix.partial"
mv "$dest/prefix.partial/prefix" "$dest/prefix"
rmdir "$dest/prefix.partial"
cp "$sum_file" "$stamp"
echo "windows-deps: $(basename "$archive") unpacked into $dest/prefix"
