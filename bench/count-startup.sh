#!/bin/bash
# Start-up of the application on Qt's offscreen platform, up to the menu page on screen: the
# instructions of the whole process (callgrind) and its peak resident memory, measured on
# bench/StartupProbe.cpp, which starts the program exactly as its entry point does and quits once the
# first window has painted. A first, unmeasured run makes the database, so the figures are those of
# an ordinary start. Then the instructions by library, and the real program's peak memory as a
# cross-check (it is stopped after a few seconds on its menu page).
#
#   bench/count-startup.sh [build folder]   (needs valgrind and /usr/bin/time; a Release build)
set -euo pipefail

build=${1:-build-release}
probe=$build/bench/quillmere_startup_probe
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work XDG_CONFIG_HOME=$work QT_QPA_PLATFORM=offscreen

timeout 60 "$probe" >/dev/null 2>&1
valgrind --tool=callgrind --callgrind-out-file="$work/out" "$probe" >/dev/null 2>&1
/usr/bin/time -o "$work/peak" -f %M "$probe" >/dev/null 2>&1
peak=$(tail -1 "$work/peak")
/usr/bin/time -o "$work/peak" -f %M timeout -s INT 3 "$build/app/quillmere" >/dev/null 2>&1 || true
real_peak=$(tail -1 "$work/peak")

awk '/^(summary|totals):/ { printf "  start-up instructions             %15.0f\n", $2; exit }' "$work/out"
printf '  start-up peak resident memory     %11.1f MiB\n' "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')"
printf '  the program itself, peak memory   %11.1f MiB   (stopped on its menu page after 3 s)\n' \
    "$(awk -v k="$real_peak" 'BEGIN { print k / 1024 }')"
echo "  instructions by library:"
callgrind_annotate --threshold=100 "$work/out" 2>/dev/null | awk -v total="$(awk '/^(summary|totals):/ { print $2; exit }' "$work/out")" '
    $NF ~ /^\[.*\]$/ {
        gsub(/,/, "", $1); library = $NF; gsub(/[][]/, "", library); sub(/.*\//, "", library)
        cost[library] += $1
    }
    END { for (l in cost) printf "%15.0f %5.1f %%  %s\n", cost[l], 100 * cost[l] / total, l }' |
    sort -rn | head -12 | sed 's/^/  /'
