#!/bin/bash
# Instructions of each measured operation, counted by callgrind inside the operation's own function
# only, and each as a multiple of the raw C API's figure of its group ("Raw"). Instruction counts
# barely move with the machine's load; times do. The mapping layer's groups (quillmere_mapping_bench)
# work on 10 000 rows in memory; the local store's (quillmere_data_bench) on database files, as the
# application does. Closes with what the history's size costs the day operations.
#
#   bench/count-instructions.sh [build folder] [regex of the lines to count]
#   (needs valgrind; a Release build; all lines take about seven minutes, e.g. 'Day' only the day operations)
set -euo pipefail

build=${1:-build-release}
only=${2:-.}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Prints the instructions per call of the function whose name contains $3, run by benchmark $2 of
# program $1 for at least $4 seconds.
per_call() {
    local program=$1 filter=$2 function=$3 seconds=$4
    valgrind --tool=callgrind --callgrind-out-file="$work/out" --toggle-collect="*$function*" \
        "$build/bench/$program" --benchmark_filter="$filter" --benchmark_min_time="$seconds" >/dev/null 2>&1
    awk -v target="$function" '
        /^(summary|totals):/ { total = $2 }
        match($0, /^c?fn=\([0-9]+\)/) {
            id = substr($0, RSTART, RLENGTH); sub(/^c?fn=/, "", id)
            rest = substr($0, RLENGTH + 2)
            if (rest != "") name[id] = rest
            if ($0 ~ /^cfn=/) callee = name[id]
            next
        }
        /^calls=/ && index(callee, target) { split($0, part, /[= ]/); calls += part[2] }
        END { printf "%.0f\n", total / calls }' "$work/out"
}

# One line: benchmark $2/$3 of program $1, measured function $4, its figure divided by $5 (rows per
# call, for figures per row). An insert, a read, a day operation or an import takes long enough under
# callgrind for one call to do; look-ups get more time ($6 seconds), so that many keys are averaged.
declare -A figure
row() {
    local program=$1 group=$2 name=$3 function=$4 per=${5:-1} seconds=${6:-0.01}
    [[ "$group/$name" =~ $only ]] || return 0
    figure[$group/$name]=$(($(per_call "$program" "^$group/$name\$" "$function" "$seconds") / per))
    local raw=${figure[$group/Raw]:-}
    [ -n "$pending" ] && printf '%s\n  %-42s %14s   %8s\n' "$pending" "" "instructions" "x raw"
    pending=
    printf '  %-42s %14s   %8s\n' "$group/$name" "${figure[$group/$name]}" \
        "$([ -n "$raw" ] && awk -v a="${figure[$group/$name]}" -v b="$raw" 'BEGIN { printf "%.2f", a / b }' || echo -)"
}

# The heading of the lines that follow, printed with the first of them.
pending=
heading() { pending=$1; }

heading "Bulk insert, 10 000 rows in memory, per row"
row quillmere_mapping_bench Insert/memory/10000 Raw "RawLibrary::Insert(" 10000
row quillmere_mapping_bench Insert/memory/10000 Mapping "MappingLibrary::Insert(" 10000
row quillmere_mapping_bench Insert/memory/10000 SQLiteCpp "SqliteCppLibrary::Insert(" 10000
row quillmere_mapping_bench Insert/memory/10000 SOCI "SociBench::Insert(" 10000
row quillmere_mapping_bench Insert/memory/10000 Mapping32BitKey "NarrowKeyLibrary::Insert(" 10000
heading "One insert at a time, 10 000 rows in memory, per row (each its own transaction, or all in one)"
row quillmere_mapping_bench InsertEach/memory/10000 Mapping "WideKeyLibrary::InsertEach(" 10000
row quillmere_mapping_bench InsertEach/memory/10000 Mapping32BitKey "NarrowKeyLibrary::InsertEach(" 10000
row quillmere_mapping_bench InsertEach/memory/10000 MappingInTransaction "WideKeyLibrary::InsertEachInTransaction(" 10000
row quillmere_mapping_bench InsertEach/memory/10000 Mapping32BitKeyInTransaction "NarrowKeyLibrary::InsertEachInTransaction(" 10000
heading "Read all, 10 000 rows in memory, per row"
row quillmere_mapping_bench Read/memory/10000 Raw "RawLibrary::ReadAll(" 10000
row quillmere_mapping_bench Read/memory/10000 MappingEager "MappingLibrary::ReadEager(" 10000
row quillmere_mapping_bench Read/memory/10000 MappingEagerEnumerated "MappingLibrary::ReadEagerEnumerated(" 10000
row quillmere_mapping_bench Read/memory/10000 MappingLazy "MappingLibrary::ReadLazy(" 10000
row quillmere_mapping_bench Read/memory/10000 MappingList "MappingLibrary::ReadList(" 10000
row quillmere_mapping_bench Read/memory/10000 SQLiteCpp "SqliteCppLibrary::ReadAll(" 10000
row quillmere_mapping_bench Read/memory/10000 SOCI "SociBench::ReadAll(" 10000
heading "Look-up by key, 10 000 rows in memory, per call (the mapping layer prepares per call)"
row quillmere_mapping_bench Lookup/memory/10000 Raw "RawLibrary::FindPreparingEachTime(" 1 0.3
row quillmere_mapping_bench Lookup/memory/10000 RawReused "RawLibrary::FindReusingStatement(" 1 0.3
row quillmere_mapping_bench Lookup/memory/10000 Mapping "MappingLibrary::Find(" 1 0.3
row quillmere_mapping_bench Lookup/memory/10000 SQLiteCpp "SqliteCppLibrary::FindPreparingEachTime(" 1 0.3
row quillmere_mapping_bench Lookup/memory/10000 SQLiteCppReused "SqliteCppLibrary::FindReusingStatement(" 1 0.3
row quillmere_mapping_bench Lookup/memory/10000 SOCI "SociLibrary::FindPreparingEachTime(" 1 0.3
row quillmere_mapping_bench Lookup/memory/10000 SOCIReused "SociLibrary::FindReusingStatement(" 1 0.3

heading "Reload a day of 100 entries, per call (Raw: with an index on DayKey)"
for others in 100000 0; do
    row quillmere_data_bench "DayReload/$others" Raw "RawStore::ReloadDay("
    row quillmere_data_bench "DayReload/$others" RawNoIndex "RawStore::ReloadDay("
    row quillmere_data_bench "DayReload/$others" Mapping "MappingStore::ReloadDay("
done
for count in 10 100; do
    heading "Save a day of $count entries, per call (Raw: with an index on DayKey)"
    for others in 100000 0; do
        row quillmere_data_bench "DaySave/$count/$others" Raw "RawStore::StoreDay("
        row quillmere_data_bench "DaySave/$count/$others" RawNoIndex "RawStore::StoreDay("
        row quillmere_data_bench "DaySave/$count/$others" Mapping "MappingStore::StoreDay("
    done
done
heading "Import a 100 000-line catalogue file, per call"
row quillmere_data_bench Import/100000 Raw "RawStore::ImportCatalogue("
row quillmere_data_bench Import/100000 Mapping "MappingStore::ImportCatalogue("
row quillmere_data_bench Import/100000 MappingWithProgress "MappingStoreWithProgress::ImportCatalogue("

heading "Start-up's work on the database, 100 000 entries stored, per call"
row quillmere_data_bench StartUp/100000 Open "MappingStore::OpenAgain("
row quillmere_data_bench StartUp/100000 QuickCheck "MappingStore::CheckWholeFile("

heading "Replace a list file of 2 000 bytes, per call, in a folder of 10 000 other files and of none"
row quillmere_data_bench ListReplace/10000 Replace "ReplaceListFile("
row quillmere_data_bench ListReplace/0 Replace "ReplaceListFile("

heading "The history's size: 100 000 other entries stored, as a multiple of none stored"
for operation in DayReload DaySave/10 DaySave/100; do
    for name in Mapping Raw RawNoIndex; do
        many=${figure[$operation/100000/$name]:-} none=${figure[$operation/0/$name]:-}
        [ -n "$many" ] && [ -n "$none" ] || continue
        [ -n "$pending" ] && echo "$pending" && pending=
        printf '  %-42s %14s   %8.2f\n' "$operation/$name" "" "$(awk -v a="$many" -v b="$none" 'BEGIN { print a / b }')"
    done
done
exit 0
