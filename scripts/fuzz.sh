#!/usr/bin/env bash
# Builds the libFuzzer targets in build/fuzz (clang 14, AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs each for a bounded time on a corpus under build/fuzz/corpus, seeded with small CSV files,
# workbooks, dates, numbers and backups. Crashes are written to build/fuzz/findings.
# Usage: scripts/fuzz.sh [seconds per target, default 120] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-120}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_csv fuzz_xlsx fuzz_import_date fuzz_parse_number fuzz_backup)

# The fuzzing tools are needed here only, not to build or test the program.
missing=()
for p in clang-14 libclang-rt-14-dev; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -q && $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

build=build/fuzz
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g -O1"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
    -DTALLIVANT_FUZZ=ON -DTALLIVANT_TESTS=OFF "-DCMAKE_CXX_FLAGS=$flags" \
    "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" >/dev/null
cmake --build "$build" -j2 --target "${targets[@]}"

corpus=$build/corpus
mkdir -p "$corpus"/{fuzz_csv,fuzz_xlsx,fuzz_import_date,fuzz_parse_number,fuzz_backup} "$build/findings"
printf 'Name,Salary\n"Khan, Ali","1,500"\n' >"$corpus/fuzz_csv/comma"
printf 'Name;Note\r\n"a ""b""";"x\ny"\r\n' >"$corpus/fuzz_csv/semicolon"
printf '\xff\xfeN\0,\0a\0\n\0' >"$corpus/fuzz_csv/utf16"
printf 'Jos\xe9\t\x80 5\n1\t2\n' >"$corpus/fuzz_csv/cp1252"
for d in 2024-03-05 05/03/24 2024.3.5 "March 5th, 2024" "5 Mar 2024 10:00"; do
    printf '%s' "$d" >"$corpus/fuzz_import_date/$(echo "$d" | tr -c 'a-zA-Z0-9' _)"
done
for n in "Rs. 1,500/-" "(1.234,50)" "12,5" "-0.5e3" "Dhs.250"; do
    printf '%s' "$n" >"$corpus/fuzz_parse_number/$(echo "$n" | tr -c 'a-zA-Z0-9' _)"
done
printf '{"format":"quorbel-tallivant-backup","version":1,"settings":{"business":"A"},"counters":{"employees":2},"tables":{"employees":[{"id":"e1","name":"Asha","salary":100}],"attendance":[]}}' \
    >"$corpus/fuzz_backup/small"
/usr/bin/python3 - "$corpus/fuzz_xlsx" <<'PY'
import sys, zipfile
folder = sys.argv[1]
main = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
rel = 'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
parts = {
    "xl/workbook.xml": f'<workbook {main} {rel}><workbookPr date1904="1"/><sheets><sheet r:id="rId1"/></sheets></workbook>',
    "xl/_rels/workbook.xml.rels": '<Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/></Relationships>',
    "xl/sharedStrings.xml": '<sst><si><t>Name</t></si><si><r><t>Ri</t></r><r><t xml:space="preserve">ch </t></r></si></sst>',
    "xl/styles.xml": '<styleSheet><numFmts><numFmt numFmtId="164" formatCode="[h]:mm"/></numFmts>'
                     '<cellXfs><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="164"/></cellXfs></styleSheet>',
    "xl/worksheets/sheet1.xml": f'<worksheet {main}><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c>'
                                '<c r="C1" t="inlineStr"><is><t>When</t></is></c></row><row r="2"><c r="A2" t="s"><v>1</v></c>'
                                '<c r="B2" t="b"><v>1</v></c><c r="C2" s="1"><v>45292</v></c><c s="2"><v>1.5</v></c>'
                                '<c t="e"><v>#N/A</v></c></row></sheetData></worksheet>',
}
for name, method in (("deflated", zipfile.ZIP_DEFLATED), ("stored", zipfile.ZIP_STORED)):
    with zipfile.ZipFile(f"{folder}/{name}.xlsx", "w", method) as z:
        for part, text in parts.items():
            z.writestr(part, text)
PY

for t in "${targets[@]}"; do
    echo "== $t: $seconds s"
    max_len=4096
    [ "$t" = fuzz_xlsx ] && max_len=65536
    [ "$t" = fuzz_backup ] && max_len=16384
    "$build/fuzz/$t" "$corpus/$t" -max_total_time="$seconds" -max_len=$max_len -rss_limit_mb=2048 -timeout=10 \
        -print_final_stats=1 -artifact_prefix="$build/findings/$t-" 2>&1 |
        grep -E "^(stat::|#[0-9]+ +DONE|==[0-9]+==ERROR|SUMMARY|artifact_prefix|Test unit written)" || true
done
