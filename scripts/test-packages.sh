#!/usr/bin/env bash
# The Debian packages from the release build: packs tallivant and tallivant-syncd with CPack, checks
# them with lintian (no errors allowed), installs them with apt-get as a user would, runs the
# installed tools, and removes them again.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
[[ -f build/release/CMakeCache.txt ]] || cmake --preset release
cmake --build --preset release --target holmcrest tallivant tallivant-syncd app
rm -rf build/packages
(cd build/release && cpack -G DEB -B "$PWD/../packages")
app=build/packages/tallivant_1.0.3_amd64.deb
syncd=build/packages/tallivant-syncd_1.0.3_amd64.deb
ls -l "$app" "$syncd"
# Tags that do not apply to a program built outside Debian's archive: no man pages yet, a
# package of our own without an ITP bug.
lintian --fail-on error --tag-display-limit 0 \
    --suppress-tags no-manual-page,initial-upload-closes-no-bugs "$app" "$syncd"

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get install -y -q "./$app" "./$syncd"
trap '$sudo apt-get remove -y -q tallivant tallivant-syncd >/dev/null' EXIT
fail() { echo "FAIL: $*"; exit 1; }
[[ $(tallivant --version) == "tallivant 1.0.3" ]] || fail "tallivant --version says '$(tallivant --version)'"
[[ $(tallivant-syncd --version) == "tallivant-syncd 1.0.3" ]] || fail "tallivant-syncd --version"
tallivant-syncd --help | grep -q "tallivant-syncd: the sync service" || fail "tallivant-syncd --help"
# The program finds its private library through its run path.
libraries=$(ldd /usr/bin/holmcrest)
grep -Eq "app.so => /usr/(bin/\.\./)?lib/tallivant/app.so" <<<"$libraries" && ! grep -q "not found" <<<"$libraries" ||
    { echo "$libraries"; fail "holmcrest does not find its libraries"; }
# The light tool hands printing and sync over to the full program in the private folder.
scratch=$(mktemp -d)
tallivant --data "$scratch" sample >/dev/null || fail "tallivant sample"
tallivant --data "$scratch" report leave-balances --pdf "$scratch/leave.pdf" && [[ -s $scratch/leave.pdf ]] ||
    fail "tallivant report --pdf (the full program) did not write the PDF"
[[ $(tallivant --data "$scratch" sync status) == *'"on":false'* ]] || fail "tallivant sync status"
rm -rf "$scratch"
getent passwd tallivant-syncd >/dev/null || fail "the service's system user was not made"
[[ $(stat -c %U /var/lib/tallivant-syncd) == tallivant-syncd ]] || fail "the service's folder is not its own"
[[ -f /lib/systemd/system/tallivant-syncd.service ]] || fail "no systemd unit"
echo "packages: $(du -h "$app" | cut -f1) $(basename "$app"), $(du -h "$syncd" | cut -f1) $(basename "$syncd")"
echo "installed with apt-get; tallivant --version, report --pdf, sync status and tallivant-syncd --help ran"
