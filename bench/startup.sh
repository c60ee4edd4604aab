#!/usr/bin/env bash
# Start-up of the program against the floor, a window with the same ten
# controls, texts and face and nothing else, built in the same tree: time from
# exec to the first painted frame and peak resident memory, medians over RUNS
# runs. Both are entries with the first-paint probe (the program's is
# bench_rates_window, the window library behind app/rates); bench_launch times
# them and reads their peak RSS from wait4.
#
# Usage: bench/startup.sh [BUILD_DIR] [RUNS]     (default build/bench, 20)
# QT_QPA_PLATFORM picks the platform (default offscreen; xcb under Xvfb:
#   xvfb-run -a env QT_QPA_PLATFORM=xcb bench/startup.sh).
# RATES_PROGRAM overrides the program (default BUILD_DIR/bench/bench_rates_window).
set -euo pipefail

build=${1:-build/bench}
runs=${2:-20}
launch=$build/bench/bench_launch
program=${RATES_PROGRAM:-$build/bench/bench_rates_window}
floor=$build/bench/bench_floor_window
timeout_seconds=10

for file in "$launch" "$program" "$floor"; do
  [ -x "$file" ] || { echo "startup.sh: $file is missing; build with -DRATES_BUILD_BENCH=ON" >&2; exit 1; }
done

export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One run: appends "ms kib" to $work/<name>; fails when nothing was announced.
run_once() {
  local name=$1 binary=$2 line
  line=$("$launch" "$timeout_seconds" "$binary" 2>>"$work/stderr") || return 1
  set -- $line
  echo "$2 $4" >>"$work/$name"
}

# Column $2 of file $1 (1: ms, 2: KiB): the median.
median() {
  sort -n -k"$2","$2" "$1" | awk -v c="$2" '{ v[NR] = $c }
    END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Warm-up (page cache, font cache), not counted.
have_program=1
for _ in 1 2; do
  run_once floor "$floor" || { echo "startup.sh: the floor announced no first paint" >&2; cat "$work/stderr" >&2; exit 1; }
  if ! run_once program "$program"; then have_program=0; break; fi
done
rm -f "$work/floor" "$work/program"

# Alternated, so a slow moment of the machine costs both alike.
for ((i = 0; i < runs; i++)); do
  run_once floor "$floor"
  if ((have_program)); then run_once program "$program"; fi
done

floor_ms=$(median "$work/floor" 1)
floor_kib=$(median "$work/floor" 2)
echo "start-up under QT_QPA_PLATFORM=$QT_QPA_PLATFORM, medians of $runs runs"
printf '  %-14s %10s ms to first paint %10s KiB peak RSS\n' "floor window" "$floor_ms" "$floor_kib"
if ((have_program == 0)); then
  echo "startup.sh: $program announced no first paint within ${timeout_seconds}s;" \
       "it must be an entry with the first-paint probe (see bench/README.md)" >&2
  exit 0
fi
program_ms=$(median "$work/program" 1)
program_kib=$(median "$work/program" 2)
printf '  %-14s %10s ms to first paint %10s KiB peak RSS\n' "rates" "$program_ms" "$program_kib"
echo
awk -v p="$QT_QPA_PLATFORM" -v pm="$program_ms" -v fm="$floor_ms" -v pk="$program_kib" -v fk="$floor_kib" 'BEGIN {
  printf "ratio | start-up, %s: exec to first painted frame | %.1f ms | %.1f ms | %.2f\n", p, pm, fm, pm / fm
  printf "ratio | start-up, %s: peak resident memory | %.1f MiB | %.1f MiB | %.2f\n", p, pk / 1024, fk / 1024, pk / fk
}'
