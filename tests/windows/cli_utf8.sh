#!/usr/bin/env bash
# tallivant.exe under Wine: arguments arrive as UTF-8 from the wide command line, output leaves as
# UTF-8 with '\n' line ends, and a data folder, backup, export, import and PDF whose paths hold
# letters outside every ANSI code page ("Zoë", "محمد") work. With the Linux build's tallivant at
# hand (LINUX_TALLIVANT), the same payroll, report, list and import cases run through both and must
# give the same bytes on standard output and error and the same exit code.
#   cli_utf8.sh WINE_RUN TALLIVANT_EXE WORK_DIR [LINUX_TALLIVANT]
set -euo pipefail
wine_run=$1 exe=$2 work=$3 linux=${4:-}
# Wine turns the Unix arguments into UTF-16 through the locale's character set.
export LC_ALL=C.UTF-8
rm -rf "$work"
mkdir -p "$work"
windows_path() { local p; p=$(cd "$(dirname "$1")" && pwd)/$(basename "$1"); echo "Z:${p//\//\\}"; }
folder="$work/Zoë محمد"
mkdir -p "$folder"
data=$(windows_path "$folder")\\data
fail() { echo "FAIL: $*"; exit 1; }
win() { "$wine_run" "$exe" "$@"; }

out=$(win --version)
[[ $out == "tallivant 1.0.3" ]] || fail "--version gave '$out'"

name="Zoë محمد"
win --data "$data" --today 2026-03-10 sample >/dev/null
win --data "$data" --today 2026-03-10 add employees "name=$name" salary=30000 shift=08:00 >"$work/add.out"
win --data "$data" --today 2026-03-10 list employees >"$work/list.out"
grep -qF "$name" "$work/list.out" || { cat "$work/list.out"; fail "the name did not come back as UTF-8"; }
if grep -q $'\r' "$work/list.out"; then fail "the output has carriage returns"; fi
[[ -d "$folder/data" ]] || fail "no data folder under the non-ASCII path"

win --data "$data" backup "$(windows_path "$folder")\\backup é.json" >/dev/null
[[ -s "$folder/backup é.json" ]] || fail "the backup was not written"
win --data "$data" --today 2026-03-10 export employees --csv "$(windows_path "$folder")\\export ü.csv" >/dev/null
grep -qF "$name" "$folder/export ü.csv" || fail "the export lacks the name"
win --data "$(windows_path "$folder")\\imported" --today 2026-03-10 import employees \
    "$(windows_path "$folder")\\export ü.csv" >/dev/null
win --data "$(windows_path "$folder")\\imported" list employees | grep -qF "$name" || fail "the import lost the name"
win --data "$data" --today 2026-03-10 report payroll-this-month --pdf "$(windows_path "$folder")\\payroll ش.pdf" \
    >/dev/null 2>"$work/pdf.err"
[[ $(head -c 5 "$folder/payroll ش.pdf") == "%PDF-" ]] || fail "no PDF was written"
[[ ! -s "$work/pdf.err" ]] || { cat "$work/pdf.err"; fail "the PDF command wrote to standard error"; }
echo "tallivant.exe: UTF-8 arguments, output and non-ASCII paths work"

if [[ -z $linux || ! -x $linux ]]; then
    echo "no Linux tallivant given: the byte-for-byte comparison with Linux is not run"
    exit 0
fi
# The same cases through both programs, each on its own copy of one data folder (record ids are
# drawn at random, so the two must start from the same documents).
win_data=$(windows_path "$work")\\same-windows
linux_data=$work/same-linux
"$linux" --data "$linux_data" --today 2026-03-10 sample >/dev/null
cp -r "$linux_data" "$work/same-windows"
mkdir -p "$work/cases"
# One case a line, its words separated by '|'; no case adds a record, whose new id would differ.
cases=(
    "list|employees"
    "list|attendance"
    "list|leaves"
    "report|payroll-this-month"
    "report|payroll-last-month"
    "report|attendance-summary-this-month"
    "report|late-arrivals-this-month"
    "report|leave-balances"
    "export|employees"
    "report|payroll-this-month|--pdf|payroll.pdf"
    "add|employees|name=$name|salary=lots"
    "show|employees|nonexistent"
    "list|nosuchtable"
    "import|employees|missing-file.csv"
    "--no-such-option"
)
cd "$work"
differ=0
for i in "${!cases[@]}"; do
    IFS='|' read -r -a words <<<"${cases[$i]}"
    set +e
    win --data "$win_data" --today 2026-03-10 "${words[@]}" >"$work/cases/$i.win.out" 2>"$work/cases/$i.win.err"
    win_status=$?
    "$linux" --data "$linux_data" --today 2026-03-10 "${words[@]}" >"$work/cases/$i.linux.out" \
        2>"$work/cases/$i.linux.err"
    linux_status=$?
    set -e
    # A message naming the data folder names it the way each system writes it.
    sed -i "s|$(sed 's/[\\.]/\\&/g' <<<"$win_data")|DATA|g; s|\\\\|/|g" "$work/cases/$i.win.err"
    sed -i "s|$linux_data|DATA|g" "$work/cases/$i.linux.err"
    for stream in out err; do
        if ! cmp -s "$work/cases/$i.win.$stream" "$work/cases/$i.linux.$stream"; then
            echo "DIFFERENT std$stream: ${cases[$i]}"
            diff <(od -c "$work/cases/$i.linux.$stream") <(od -c "$work/cases/$i.win.$stream") | head -20
            differ=1
        fi
    done
    [[ $win_status == "$linux_status" ]] || { echo "exit $win_status on Windows, $linux_status on Linux: ${cases[$i]}"; differ=1; }
done
[[ $differ == 0 ]] || fail "tallivant.exe and the Linux tallivant differ"
echo "tallivant.exe and the Linux tallivant gave the same bytes in ${#cases[@]} cases"
