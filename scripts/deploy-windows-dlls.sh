#!/usr/bin/env bash
# Copies next to Windows programs the DLLs they need from the dependency prefix, found by walking
# their import tables, plus the Qt plug-ins a Qt Widgets program loads at run time and no import
# table names (the Windows platform and the native style). The installer is made from the result.
#   deploy-windows-dlls.sh PREFIX DESTDIR program.exe|library.dll ...
set -euo pipefail
prefix=$1 dest=$2
shift 2
[[ -d $prefix/bin && $# -gt 0 ]] || { sed -n '2,5p' "$0"; exit 2; }
mkdir -p "$dest"
objdump=x86_64-w64-mingw32-objdump
imports() { "$objdump" -p "$@" | sed -n 's/^\s*DLL Name: //p'; }
queue=("$@")
if imports "$@" | grep -qix 'Qt6Gui.dll'; then
    for plugin in platforms/qwindows.dll styles/qwindowsvistastyle.dll; do
        mkdir -p "$dest/$(dirname "$plugin")"
        cp "$prefix/plugins/$plugin" "$dest/$plugin"
        queue+=("$dest/$plugin")
    done
fi
declare -A seen=()
while [[ ${#queue[@]} -gt 0 ]]; do
    file=${queue[0]}
    queue=("${queue[@]:1}")
    for dll in $(imports "$file"); do
        [[ -n ${seen[${dll,,}]:-} ]] && continue
        seen[${dll,,}]=1
        source=$(find "$prefix/bin" -maxdepth 1 -iname "$dll" -print -quit)
        [[ -n $source ]] || continue # a DLL of Windows itself (KERNEL32, USER32, msvcrt, ...)
        cp "$source" "$dest/"
        queue+=("$source")
    done
done
