#!/usr/bin/env bash
# Key derivation: ours (Google Benchmark, in process) against OpenSSL's own command for the same
# parameters (PBKDF2-HMAC-SHA-256, 60000 iterations, 64 bytes). The OpenSSL figure includes its
# process start, so it is also shown for 1 iteration to subtract.
set -euo pipefail
build=${1:-build/release}
"$build/bench/sync_bench" --benchmark_filter=DeriveSyncKeys
hyperfine --warmup 3 --runs 30 \
    'openssl kdf -keylen 64 -kdfopt digest:SHA256 -kdfopt pass:"correct horse battery" -kdfopt salt:0123456789abcdef -kdfopt iter:60000 PBKDF2' \
    'openssl kdf -keylen 64 -kdfopt digest:SHA256 -kdfopt pass:"correct horse battery" -kdfopt salt:0123456789abcdef -kdfopt iter:1 PBKDF2'
