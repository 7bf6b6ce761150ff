#!/bin/bash
# Peak resident memory of an eager read of 1 000 000 rows and of catalogue imports (a 100 000-line
# file and the largest file the service may send, 64 MiB), each through the raw SQLite C API and
# through the mapping layer or the application, each in a fresh process of its own
# (bench/PeakMemory.cpp), with each figure as a multiple of the raw API's. "idle" is what any of
# these processes holds before it does anything. Last, a synchronisation that receives two lists of
# 64 MiB from a local service, as a multiple of the larger of its two imports run alone.
#
#   bench/peak-memory.sh [build folder] [rows] [catalogue lines]   (a Release build; about half a minute)
set -euo pipefail

program=${1:-build-release}/bench/quillmere_peak_memory
rows=${2:-1000000}
lines=${3:-100000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Prints one line: what was measured, its peak in MiB, and its multiple of the raw figure $1 (KiB).
line() {
    local name=$1 base=$2
    shift 2
    local result
    result=$("$program" "$@")
    printf '  %-54s %9.1f MiB   %5.2f   (%s)\n' "$name" "$(awk -v k="${result% *}" 'BEGIN { print k / 1024 }')" \
        "$(awk -v k="${result% *}" -v b="${base:-${result% *}}" 'BEGIN { print k / b }')" "${result#* } rows"
    last=${result% *}
}

"$program" fill "$work/rows.db" "$rows" >/dev/null
"$program" catalogue "$work/documents" "$lines" >/dev/null
"$program" catalogue "$work/largest" largest >/dev/null

printf '  %-54s %13s   %5s\n' "peak resident memory" "" "x raw"
line "idle process" "" idle
line "read $rows rows: raw C API" "" read raw "$work/rows.db"
raw=$last
line "read $rows rows: mapping layer, eager query" "$raw" read mapping-eager "$work/rows.db"
line "read $rows rows: mapping layer, eager, enumerated" "$raw" read mapping-eager-enumerated "$work/rows.db"
line "read $rows rows: mapping layer, query by SQL" "$raw" read mapping-list "$work/rows.db"
line "read $rows rows: mapping layer, lazy query" "$raw" read mapping-lazy "$work/rows.db"
line "import $lines lines: raw C API" "" import raw "$work/documents"
raw=$last
line "import $lines lines: application" "$raw" import mapping "$work/documents"
line "import the largest list file, 64 MiB: raw C API" "" import raw "$work/largest"
raw=$last
line "import the largest list file, 64 MiB: application" "$raw" import mapping "$work/largest"
catalogue=$last
"$program" lookup "$work/largest" >/dev/null
line "import the largest lookup list, 64 MiB: application" "" import mapping-lookup "$work/largest"
one=$(( last > catalogue ? last : catalogue ))
line "synchronise, both 64 MiB lists (x the larger import)" "$one" sync "$work/sync" "$work/largest/quillmere/lists"
