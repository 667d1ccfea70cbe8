#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and benchmark. Safe to run again:
# it only calls apt-get when something is missing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build g++ git python3
    libgtest-dev libgmock-dev googletest
    libbenchmark-dev hyperfine
    nlohmann-json3-dev
    clang-format
    qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev
    libpugixml-dev zlib1g-dev libssl-dev libcurl4-openssl-dev libsecret-1-dev
    xvfb xauth x11-utils fonts-noto-core fonts-noto-cjk poppler-utils
    dbus-daemon dbus-bin gnome-keyring
    libcpp-httplib-dev libsqlite3-dev libpq-dev postgresql
    # The Windows build: mingw-w64 with POSIX threads, Wine to run its tests and the program, NSIS
    # for the installer, ImageMagick to check the window's screenshot under Wine.
    g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 fonts-wine nsis imagemagick
    # The Debian packages: checked with lintian; dpkg-shlibdeps computes their dependencies.
    lintian dpkg-dev file
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
