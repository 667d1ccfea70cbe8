#!/usr/bin/env bash
# build-windows-deps.sh: build a Windows x86_64 (mingw-w64, POSIX threads) prefix of the C/C++
# libraries Tallivant needs, on Debian 12, from Debian 12's own source packages.
#
# This is how packages/windows-deps/tallivant-windows-deps-*.tar.xz is made; CI only unpacks that
# archive (scripts/windows-deps.sh), because building Qt takes about an hour and a half on two
# cores. To renew it (a Debian security update, another library):
#   sudo scripts/build-windows-deps.sh -j "$(nproc)" -k
#   git rm packages/windows-deps/tallivant-windows-deps-*.tar.xz*
#   cp build/windows-deps-build/tallivant-windows-deps-*.tar.xz* packages/windows-deps/
#   cp build/windows-deps-build/prefix/share/tallivant-windows-deps/MANIFEST.txt packages/windows-deps/
# then build and test with the windows-cross preset (scripts/test-windows.sh) before committing.
#
#   OpenSSL 3.0 (shared)  curl 7.88 (shared, Schannel + zlib)  zlib (Debian's libz-mingw-w64-dev)
#   pugixml (static)  GoogleTest/GMock (static)  Google Benchmark (static)  nlohmann-json (headers)
#   qtbase 6.4.2 (shared): Core Gui Widgets PrintSupport Network Concurrent Test, the qwindows
#   platform plug-in, the windowsvista style, the Schannel and OpenSSL TLS back-ends.
#   The mingw runtime DLLs (libstdc++-6, libgcc_s_seh-1, libwinpthread-1) are copied into bin/.
#
# Run as root (it installs packages with apt-get) on a fresh Debian 12 machine:
#   ./build-windows-deps.sh [-j JOBS] [-w WORKDIR] [-p PREFIX] [-s "step ..."] [-f] [-k]
#     -j JOBS     parallel compile jobs (default 2); every compile runs under "nice -n 19"
#     -w WORKDIR  where sources, build trees, logs and apt lists go (default: build/windows-deps-build)
#     -p PREFIX   install prefix (default: WORKDIR/prefix)
#     -s STEPS    only these steps, in this order (default: all, see STEPS below)
#     -f          redo the chosen steps even if they are marked done
#     -k          pack: strip the DLLs and write WORKDIR/tallivant-windows-deps-YYYYMMDD.tar.xz (its
#                 one folder is "prefix") and its SHA-256 beside it
#
# Idempotent: each step leaves PREFIX/.wdeps-stamps/STEP.done and is skipped next time (-f redoes
# it); an interrupted qtbase build resumes where it stopped.
# Debian source packages are fetched with a sources file and apt lists of its own
# (WORKDIR/aptsrc); /etc/apt and the machine's own package lists are not touched.
# Every step's output goes to WORKDIR/logs/STEP.log; step times to WORKDIR/logs/times.tsv.
set -Eeuo pipefail

SCRIPT=$(readlink -f "${BASH_SOURCE[0]}")
JOBS=2
WORK=$(dirname "$SCRIPT")/../build/windows-deps-build
mkdir -p "$WORK"
WORK=$(cd "$WORK" && pwd)
PREFIX=""
ONLY=""
FORCE=0
PACK=0
while getopts "j:w:p:s:fkh" opt; do
    case $opt in
        j) JOBS=$OPTARG ;;
        w) WORK=$(mkdir -p "$OPTARG" && cd "$OPTARG" && pwd) ;;
        p) PREFIX=$OPTARG ;;
        s) ONLY=$OPTARG ;;
        f) FORCE=1 ;;
        k) PACK=1 ;;
        *) sed -n '2,25p' "$SCRIPT"; exit 2 ;;
    esac
done
PREFIX=${PREFIX:-$WORK/prefix}
mkdir -p "$PREFIX"
PREFIX=$(cd "$PREFIX" && pwd)
export WDEPS_PREFIX=$PREFIX

STEPS=(apt sources runtime zlib openssl curl pugixml googletest benchmark nlohmann qtbase)
[[ -n $ONLY ]] && read -r -a STEPS <<<"$ONLY"
[[ $PACK == 1 && " ${STEPS[*]} " != *" pack "* ]] && STEPS+=(pack)

TRIPLE=x86_64-w64-mingw32
CC_W=$TRIPLE-gcc-posix
CXX_W=$TRIPLE-g++-posix
NICE=(nice -n 19)
TOOLCHAIN=$WORK/toolchain-mingw64.cmake
SRC=$WORK/src
BLD=$WORK/build
LOGS=$WORK/logs
STAMPS=$PREFIX/.wdeps-stamps     # inside the prefix: a new or emptied prefix rebuilds everything
APTSRC=$WORK/aptsrc
mkdir -p "$SRC" "$BLD" "$LOGS" "$STAMPS" "$APTSRC/lists/partial"

# The host Qt (tools moc, rcc, uic and the Qt6HostInfo package) must be the same Qt version.
QT_HOST_PATH=/usr
QT_HOST_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake

# The Debian 12 source versions this prefix was made and tested with. If the archive no longer
# has one (security updates replace them), the newest bookworm version is taken instead and
# recorded in PREFIX/share/tallivant-windows-deps/MANIFEST.txt.
declare -A DEBVER=(
    [openssl]=3.0.20-1~deb12u2
    [curl]=7.88.1-10+deb12u15
    [pugixml]=1.13-0.2
    [googletest]=1.12.1-0.2
    [benchmark]=1.7.1-1
    [nlohmann-json3]=3.11.2-2
    [qt6-base]=6.4.2+dfsg-10
)

APT_PKGS=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev
          wine64 wine fonts-wine fonts-liberation nsis xvfb imagemagick
          cmake ninja-build make perl python3 dpkg-dev xz-utils
          ca-certificates qt6-base-dev qt6-base-dev-tools)

say() { printf '%s %s\n' "$(date +%T)" "$*" | tee -a "$LOGS/build.log" >&2; }
aptsrc() {
    apt-get -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$APTSRC" \
            -o Dir::State::Lists="$APTSRC/lists" "$@"
}
cmake_w() {   # configure a CMake project for Windows against the prefix
    local src=$1 bld=$2; shift 2
    cmake -S "$src" -B "$bld" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DWDEPS_PREFIX="$PREFIX" \
          -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" "$@"
}
build_install() { "${NICE[@]}" cmake --build "$1" -j "$JOBS" && cmake --install "$1"; }

write_toolchain() {
    cat >"$TOOLCHAIN" <<'EOF'
# toolchain-mingw64.cmake: cross-compile for Windows x86_64 with Debian 12's mingw-w64 (GCC 12,
# POSIX threads, so std::thread and std::mutex work) against the prefix of build-windows-deps.sh.
#   cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE=/path/to/toolchain-mingw64.cmake -S . -B build-win
# The prefix is, in this order: -DWDEPS_PREFIX=..., $ENV{WDEPS_PREFIX}, the folder holding this file
# if it is the prefix itself (the copy in the packed prefix), else ./prefix next to this file.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(_wdeps_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   ${_wdeps_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_wdeps_triple}-g++-posix)
set(CMAKE_RC_COMPILER  ${_wdeps_triple}-windres)

if(NOT WDEPS_PREFIX)
    if(DEFINED ENV{WDEPS_PREFIX})
        set(WDEPS_PREFIX "$ENV{WDEPS_PREFIX}")
    elseif(EXISTS "${CMAKE_CURRENT_LIST_DIR}/lib/cmake/Qt6")
        set(WDEPS_PREFIX "${CMAKE_CURRENT_LIST_DIR}")
    else()
        set(WDEPS_PREFIX "${CMAKE_CURRENT_LIST_DIR}/prefix")
    endif()
endif()
set(WDEPS_PREFIX "${WDEPS_PREFIX}" CACHE PATH "The Windows dependency prefix")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES WDEPS_PREFIX)

# Libraries, headers and packages come from the prefix (and mingw's own sysroot), never from /usr.
set(CMAKE_FIND_ROOT_PATH "${WDEPS_PREFIX}" /usr/${_wdeps_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Qt's host tools (moc, rcc, uic) come from Debian's own Qt 6.4.2 (qt6-base-dev, qt6-base-dev-tools).
set(QT_HOST_PATH "/usr" CACHE PATH "Host Qt prefix")
set(QT_HOST_PATH_CMAKE_DIR "/usr/lib/x86_64-linux-gnu/cmake" CACHE PATH "Host Qt CMake packages")

# Test programs (gtest_discover_tests at build time, ctest) run under Wine, with the prefix's bin/
# (Qt, OpenSSL, curl, zlib and the mingw runtime DLLs) on Wine's DLL search path.
find_program(WDEPS_WINE NAMES wine wine64)
if(WDEPS_WINE AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(CMAKE_CROSSCOMPILING_EMULATOR
        "${CMAKE_COMMAND};-E;env;WINEPATH=Z:${WDEPS_PREFIX}/bin;WINEDEBUG=-all;${WDEPS_WINE}")
endif()
EOF
}

write_deploy_script() {
    cat >"$WORK/deploy-windows-dlls.sh" <<'WDEPS_DEPLOY_EOF'
#!/usr/bin/env bash
# deploy-windows-dlls.sh: copy next to Windows programs the DLLs they need from the prefix, found
# by walking their import tables (x86_64-w64-mingw32-objdump -p), plus the Qt plug-ins a Qt Widgets
# program loads at run time (platforms/qwindows, styles/qwindowsvistastyle, tls/*, imageformats/*),
# which no import table names.
#   deploy-windows-dlls.sh [-p PREFIX] [--no-qt-plugins] DESTDIR program.exe [more.exe|.dll ...]
set -euo pipefail
here=$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")
prefix=${WDEPS_PREFIX:-}
plugins=1
while [[ $# -gt 0 ]]; do
    case $1 in
        -p) prefix=$2; shift 2 ;;
        --no-qt-plugins) plugins=0; shift ;;
        *) break ;;
    esac
done
if [[ -z $prefix ]]; then   # the copy inside the prefix, or the one next to WORKDIR/prefix
    for p in "$here/../.." "$here/prefix" "$here"; do [[ -d $p/bin && -d $p/lib/cmake ]] && { prefix=$p; break; }; done
fi
[[ $# -ge 2 && -d ${prefix:-/nonexistent}/bin ]] || { sed -n '2,7p' "$0"; exit 2; }
dest=$1; shift
mkdir -p "$dest"
objdump=x86_64-w64-mingw32-objdump
queue=("$@")
imports=$($objdump -p "$@" 2>/dev/null | sed -n 's/^\s*DLL Name: //p')
if [[ $plugins == 1 ]] && grep -qix 'Qt6Gui.dll' <<<"$imports"; then
    for sub in platforms/qwindows.dll styles/qwindowsvistastyle.dll tls/qschannelbackend.dll \
               tls/qopensslbackend.dll tls/qcertonlybackend.dll imageformats/qico.dll \
               imageformats/qjpeg.dll imageformats/qgif.dll; do
        [[ -f $prefix/plugins/$sub ]] || continue
        mkdir -p "$dest/$(dirname "$sub")"
        cp -u "$prefix/plugins/$sub" "$dest/$sub"
        queue+=("$dest/$sub")
    done
fi
declare -A seen=()
while [[ ${#queue[@]} -gt 0 ]]; do
    f=${queue[0]}; queue=("${queue[@]:1}")
    for dll in $($objdump -p "$f" | sed -n 's/^\s*DLL Name: //p'); do
        [[ -n ${seen[${dll,,}]:-} ]] && continue
        seen[${dll,,}]=1
        src=$(find "$prefix/bin" -maxdepth 1 -iname "$dll" -print -quit)
        [[ -n $src ]] || continue          # a system DLL (KERNEL32, USER32, msvcrt, ...)
        cp -u "$src" "$dest/"
        queue+=("$src")
        echo "$dll"
    done
done | sort
WDEPS_DEPLOY_EOF
    chmod 0755 "$WORK/deploy-windows-dlls.sh"
}

write_wine_script() {
    cat >"$WORK/setup-wine-prefix.sh" <<'WDEPS_WINE_EOF'
#!/usr/bin/env bash
# setup-wine-prefix.sh: make a Wine prefix ready for the cross-built programs and their tests.
#   WINEPREFIX=/path/to/wineprefix setup-wine-prefix.sh
# Then, for example (the prefix's bin/ holds every DLL the programs need):
#   export WINEPATH='Z:\path\to\prefix\bin' WINEDEBUG=-all
#   wineserver -p; wine cmd /c exit        # keep one Wine session up: ~4 s less per program start
#   WINEQT_QPA_PLATFORM=offscreen WINEQT_QPA_FONTDIR='C:\windows\Fonts' \
#   WINEQT_FORCE_STDERR_LOGGING=1 wine my_tests.exe
# Wine hands Windows programs no QT_* variable of the Unix environment (nor PATH, TEMP, TMP, HOME);
# WINEQT_X=v arrives as QT_X=v, WINEPATH as PATH.
set -euo pipefail
: "${WINEPREFIX:?set WINEPREFIX to the Wine prefix to prepare}"
export WINEPREFIX WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all
[[ -f $WINEPREFIX/system.reg ]] || wine wineboot -i
# Debian 12's Wine 8.0 looks for its own fonts (Tahoma, Marlett, ...; package fonts-wine) in
# "Z:\usr\share\wine\../fonts", which it cannot open: without this copy Qt's default font is a
# random host font and window captions lack their button glyphs.
mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
cp -n /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"
# On a display without a window manager (Xvfb) Wine draws the window frames and titles itself.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null
wineserver -w
echo "Wine prefix $WINEPREFIX ready"
WDEPS_WINE_EOF
    chmod 0755 "$WORK/setup-wine-prefix.sh"
}

# ---------------------------------------------------------------------------------------------
step_apt() {
    export DEBIAN_FRONTEND=noninteractive
    if ! apt-get install -y --no-install-recommends "${APT_PKGS[@]}"; then
        apt-get update
        apt-get install -y --no-install-recommends "${APT_PKGS[@]}"
    fi
    # The POSIX-threads variant must be the one behind the unsuffixed names too (OpenSSL uses them).
    for t in gcc g++ gfortran gnat; do
        [[ -e /usr/bin/$TRIPLE-$t-posix ]] && update-alternatives --set "$TRIPLE-$t" "/usr/bin/$TRIPLE-$t-posix" || true
    done
    dpkg-query -W -f '${Package} ${Version}\n' "${APT_PKGS[@]}" binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev \
        | tee "$LOGS/host-packages.txt"
    local v
    v=$(dpkg-query -W -f '${Version}' qt6-base-dev)
    [[ $v == 6.4.2* ]] || { say "host Qt is $v, want 6.4.2"; return 1; }
    [[ -f $QT_HOST_CMAKE_DIR/Qt6HostInfo/Qt6HostInfoConfig.cmake ]]
}

step_sources() {
    local sources=$APTSRC/src.sources
    cat >"$sources" <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
    aptsrc update
    mkdir -p "$SRC/dl"
    local pkg ver dsc
    for pkg in "${!DEBVER[@]}"; do
        [[ -f $SRC/$pkg/debian/changelog ]] && continue
        ver=${DEBVER[$pkg]}
        (cd "$SRC/dl" && aptsrc source --download-only "$pkg=$ver") || {
            say "$pkg $ver is not in the archive (any more); taking the newest bookworm version"
            ver=""
            # Newest first; a version whose files the mirror no longer serves is skipped.
            for ver in $(aptsrc showsrc "$pkg" | sed -n 's/^Version: //p' | sort -Vru); do
                (cd "$SRC/dl" && aptsrc source --download-only "$pkg=$ver") && break
                ver=""
            done
            [[ -n $ver ]]
        }
        dsc=$SRC/dl/${pkg}_${ver#*:}.dsc
        rm -rf "$SRC/$pkg.tmp"
        dpkg-source --no-check -x "$dsc" "$SRC/$pkg.tmp"   # apt already checked the hashes
        mv "$SRC/$pkg.tmp" "$SRC/$pkg"
        echo "$ver" >"$SRC/$pkg.version"
    done
}

step_runtime() {
    mkdir -p "$PREFIX/bin"
    local d f
    for d in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
        f=$($CXX_W -print-file-name=$d)
        [[ -f $f ]] || f=/usr/$TRIPLE/lib/$d
        install -m 0755 "$f" "$PREFIX/bin/$d"
    done
}

step_zlib() {   # Debian's own mingw build of its zlib source (package libz-mingw-w64-dev)
    mkdir -p "$PREFIX/bin" "$PREFIX/include" "$PREFIX/lib/pkgconfig"
    install -m 0644 /usr/$TRIPLE/include/zlib.h /usr/$TRIPLE/include/zconf.h "$PREFIX/include/"
    install -m 0644 /usr/$TRIPLE/lib/libz.a /usr/$TRIPLE/lib/libz.dll.a "$PREFIX/lib/"
    install -m 0755 /usr/$TRIPLE/lib/zlib1.dll "$PREFIX/bin/"
    sed -e "s|^prefix=.*|prefix=$PREFIX|" -e 's|^exec_prefix=.*|exec_prefix=${prefix}|' \
        -e 's|^libdir=.*|libdir=${prefix}/lib|' -e 's|^sharedlibdir=.*|sharedlibdir=${prefix}/lib|' \
        -e 's|^includedir=.*|includedir=${prefix}/include|' \
        /usr/$TRIPLE/lib/pkgconfig/zlib.pc >"$PREFIX/lib/pkgconfig/zlib.pc"
}

step_openssl() {
    local b=$BLD/openssl
    rm -rf "$b"; mkdir -p "$b"; cd "$b"
    # OpenSSL 3.0 has no "no-docs"; install_sw installs no documentation. CC=gcc-posix becomes
    # x86_64-w64-mingw32-gcc-posix through the cross-compile prefix.
    perl "$SRC/openssl/Configure" mingw64 --cross-compile-prefix=$TRIPLE- CC=gcc-posix \
        --prefix="$PREFIX" --libdir=lib shared no-tests
    # The libraries look for openssl.cnf, engines and providers in directories fixed at build
    # time. Left at their defaults these would be this build's Linux paths, which on Windows mean
    # \tmp\... on the current drive, a place any user may create (the CVE-2019-1552 problem).
    # They are compiled in as the Windows defaults of OpenSSL's own Windows builds (folders only
    # administrators can write); installation still goes to the prefix.
    "${NICE[@]}" make -j "$JOBS" build_sw \
        OPENSSLDIR="C:/Program Files/Common Files/SSL" \
        ENGINESDIR="C:/Program Files/OpenSSL/lib/engines-3" \
        MODULESDIR="C:/Program Files/OpenSSL/lib/ossl-modules"
    make install_sw
}

step_curl() {
    local b=$BLD/curl
    rm -rf "$b"
    # CMake build: it installs lib/cmake/CURL. Debian's 90_gnutls/99_nss patches touch only the
    # automake files, which this build does not read. TLS through Windows' own Schannel (the
    # Windows certificate store; no CA bundle to ship), gzip/deflate through zlib.
    cmake_w "$SRC/curl" "$b" -DBUILD_SHARED_LIBS=ON -DBUILD_TESTING=OFF -DBUILD_CURL_EXE=ON \
        -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_WINDOWS_SSPI=ON -DENABLE_UNICODE=ON \
        -DCURL_ZLIB=ON -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF \
        -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF -DCURL_USE_GSSAPI=OFF \
        -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON -DENABLE_MANUAL=OFF \
        -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none
    build_install "$b"
}

step_pugixml() {
    local b=$BLD/pugixml
    rm -rf "$b"
    cmake_w "$SRC/pugixml" "$b" -DBUILD_SHARED_LIBS=OFF -DPUGIXML_BUILD_TESTS=OFF
    build_install "$b"
}

step_googletest() {
    local b=$BLD/googletest
    rm -rf "$b"
    # Windows' own threads, not winpthreads: gtest's Win32 code paths are the tested ones.
    cmake_w "$SRC/googletest" "$b" -DBUILD_SHARED_LIBS=OFF -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON \
        -Dgtest_disable_pthreads=ON
    build_install "$b"
}

step_benchmark() {
    local b=$BLD/benchmark
    rm -rf "$b"
    # Debian's 0001 patch stops reading the version from git tags; debian/rules passes it instead.
    cmake_w "$SRC/benchmark" "$b" -DGIT_VERSION="$(sed 's/-[^-]*$//' "$SRC/benchmark.version")" \
        -DBUILD_SHARED_LIBS=OFF -DBENCHMARK_ENABLE_TESTING=OFF \
        -DBENCHMARK_ENABLE_GTEST_TESTS=OFF -DBENCHMARK_ENABLE_WERROR=OFF -DBENCHMARK_ENABLE_LTO=OFF \
        -DBENCHMARK_ENABLE_INSTALL=ON -DBENCHMARK_INSTALL_DOCS=OFF -DBENCHMARK_USE_BUNDLED_GTEST=OFF
    build_install "$b"
}

step_nlohmann() {
    local b=$BLD/nlohmann
    rm -rf "$b"
    cmake_w "$SRC/nlohmann-json3" "$b" -DJSON_BuildTests=OFF -DJSON_Install=ON
    build_install "$b"
}

step_qtbase() {
    local b=$BLD/qtbase
    # Debian's source drops src/3rdparty/wintab (Files-Excluded), which the tablet support of the
    # qwindows plug-in includes: tablet events are switched off (-no-feature-tabletevent).
    # Debian's cross.patch enables androiddeployqt when cross-compiling: switched off again.
    # Qt 6.4.2 compiles its DirectWrite font engine into QtGui only with the direct2d feature on,
    # while the Windows print engine calls it whenever directwrite is on; -no-feature-direct2d
    # therefore fails to link Qt6PrintSupport.dll (undefined QWindowsFontEngineDirectWrite::
    # createHFONT). direct2d stays on; -no-feature-direct2d1_1 skips only the Direct2D plug-in.
    # Sql, Xml, DBus, OpenGL (and so OpenGLWidgets) and Vulkan are not built.
    # Concurrent and Test are built: Tallivant's top-level CMakeLists.txt requires both.
    local args=(-prefix "$PREFIX" -release -shared
        -xplatform win32-g++ -device-option CROSS_COMPILE=$TRIPLE- -qt-host-path "$QT_HOST_PATH"
        -nomake examples -nomake tests -no-opengl -no-dbus -no-icu -no-pkg-config
        -qt-zlib -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz -qt-pcre
        -schannel -openssl-linked
        -no-feature-sql -no-feature-xml -no-feature-tabletevent -no-feature-vulkan
        -no-feature-direct2d1_1 -no-feature-androiddeployqt
        -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DWDEPS_PREFIX="$PREFIX"
        -DQT_HOST_PATH_CMAKE_DIR="$QT_HOST_CMAKE_DIR" -DOPENSSL_ROOT_DIR="$PREFIX"
        -DOPENSSL_USE_STATIC_LIBS=OFF)
    # An interrupted build resumes; changed options reconfigure the same tree (Qt's advice: drop
    # CMakeCache.txt), so that ninja recompiles only what the change touches.
    local sig
    sig=$(printf '%s\n' "${args[@]}" | sha256sum | cut -d' ' -f1)
    mkdir -p "$b"; cd "$b"
    if [[ ! -f build.ninja || $(cat .wdeps-configure 2>/dev/null) != "$sig" ]]; then
        rm -f CMakeCache.txt .wdeps-configure
        "$SRC/qt6-base/configure" "${args[@]}"
        echo "$sig" >.wdeps-configure
    fi
    build_install "$b"
}

step_pack() {
    local m=$PREFIX/share/tallivant-windows-deps
    mkdir -p "$m"
    install -m 0644 "$TOOLCHAIN" "$PREFIX/toolchain-mingw64.cmake"
    install -m 0755 "$SCRIPT" "$m/build-windows-deps.sh"
    install -m 0755 "$WORK/deploy-windows-dlls.sh" "$WORK/setup-wine-prefix.sh" "$m/"
    {
        echo "Tallivant Windows dependency prefix, built $(date -u +%FT%TZ) on $(. /etc/os-release; echo "$PRETTY_NAME")"
        echo "Compiler: $($CXX_W --version | head -1)"
        echo "Debian source packages:"
        for f in "$SRC"/*.version; do echo "  $(basename "$f" .version) $(cat "$f")"; done
        echo "Host packages:"; sed 's/^/  /' "$LOGS/host-packages.txt" 2>/dev/null || true
    } >"$m/MANIFEST.txt"
    # No documentation, no examples.
    rm -rf "$PREFIX/share/doc" "$PREFIX/share/man" "$PREFIX/doc" "$PREFIX/examples" "$PREFIX/html"
    find "$PREFIX" \( -name '*.dll' -o -name '*.exe' \) -type f -print0 |
        xargs -0 -r $TRIPLE-strip --strip-unneeded
    local out
    out=$WORK/tallivant-windows-deps-$(date +%Y%m%d).tar.xz
    tar -C "$(dirname "$PREFIX")" --owner=0 --group=0 --sort=name \
        --exclude=.wdeps-stamps --transform "s|^$(basename "$PREFIX")|prefix|" \
        -cf - "$(basename "$PREFIX")" | "${NICE[@]}" xz -T"$JOBS" -9 >"$out.tmp"
    mv "$out.tmp" "$out"
    (cd "$(dirname "$out")" && sha256sum "$(basename "$out")" >"$(basename "$out").sha256")
    say "packed $out ($(du -h "$out" | cut -f1))"
}

# ---------------------------------------------------------------------------------------------
write_toolchain
write_deploy_script
write_wine_script
[[ -f $LOGS/times.tsv ]] || printf 'step\tseconds\tfinished\n' >"$LOGS/times.tsv"
for step in "${STEPS[@]}"; do
    declare -F "step_$step" >/dev/null || { say "no step $step"; exit 2; }
    if [[ -f $STAMPS/$step.done && $FORCE == 0 && $step != pack ]]; then
        say "$step: done before, skipped"
        continue
    fi
    say "$step: start (log $LOGS/$step.log)"
    t0=$(date +%s)
    if ! (cd "$WORK" && "step_$step") >"$LOGS/$step.log" 2>&1; then
        say "$step: FAILED after $(( $(date +%s) - t0 ))s; the end of $LOGS/$step.log:"
        tail -25 "$LOGS/$step.log" >&2
        exit 1
    fi
    t=$(( $(date +%s) - t0 ))
    printf '%s\t%s\t%s\n' "$step" "$t" "$(date -Is)" >>"$LOGS/times.tsv"
    touch "$STAMPS/$step.done"
    say "$step: done in ${t}s"
done
