#!/bin/bash
# Instructions per call of each measured operation (memory database, 10 000 rows), counted by
# callgrind inside the operation's own function only, and each as a multiple of the raw C API's
# figure of its group. Instruction counts barely move with the machine's load; times do.
#
#   bench/count-instructions.sh [path/to/quillmere_mapping_bench]   (needs valgrind; a Release build)
set -euo pipefail

bench=${1:-build-release/bench/quillmere_mapping_bench}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Prints the instructions per call of the function whose name contains $2, run by benchmark $1 for
# at least $3 seconds.
per_call() {
    local filter=$1 function=$2 seconds=$3
    valgrind --tool=callgrind --callgrind-out-file="$work/out" --toggle-collect="*$function*" \
        "$bench" --benchmark_filter="$filter" --benchmark_min_time="$seconds" >/dev/null 2>&1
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

# One line of the table: benchmark $1/$2, measured function $3. An insert or a read takes long
# enough under callgrind for one call to do; look-ups get more time, so that many keys are averaged.
declare -A figure
row() {
    local group=$1 name=$2 function=$3 seconds=${4:-0.01}
    figure[$group/$name]=$(per_call "^$group/$name\$" "$function" "$seconds")
    printf '  %-30s %12s   %5.2f\n' "$group/$name" "${figure[$group/$name]}" \
        "$(awk -v a="${figure[$group/$name]}" -v b="${figure[$group/Raw]}" 'BEGIN { print a / b }')"
}

printf '  %-30s %12s   %5s\n' "instructions per call" "" "x raw"
row Insert/memory/10000 Raw "RawLibrary::Insert("
row Insert/memory/10000 Mapping "MappingLibrary::Insert("
row Insert/memory/10000 SQLiteCpp "SqliteCppLibrary::Insert("
row Insert/memory/10000 SOCI "SociLibrary::Insert("
row Read/memory/10000 Raw "RawLibrary::ReadAll("
row Read/memory/10000 MappingEager "MappingLibrary::ReadEager("
row Read/memory/10000 MappingLazy "MappingLibrary::ReadLazy("
row Read/memory/10000 SQLiteCpp "SqliteCppLibrary::ReadAll("
row Read/memory/10000 SOCI "SociLibrary::ReadAll("
row Lookup/memory/10000 Raw "RawLibrary::FindPreparingEachTime(" 0.3
row Lookup/memory/10000 RawReused "RawLibrary::FindReusingStatement(" 0.3
row Lookup/memory/10000 Mapping "MappingLibrary::Find(" 0.3
