#!/usr/bin/env bash
# Builds the benchmarks in a Release tree, runs them all and prints every
# ours/reference ratio, then the same figures as a Markdown table for bench/README.md's
# "Latest figures".
#
# Usage: bench/run-benchmarks.sh [BUILD_DIR]          (default build/bench)
# BENCH_MIN_TIME (seconds per repetition, default 0.5), BENCH_REPETITIONS
# (default 5), STARTUP_RUNS (default 20); RATES_PROGRAM as in startup.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
source scripts/jobs.sh
bash scripts/ensure-packages.sh "${BUILD_PACKAGES[@]}" "${BENCH_PACKAGES[@]}"

build=${1:-build/bench}
min_time=${BENCH_MIN_TIME:-0.5}
repetitions=${BENCH_REPETITIONS:-5}
startup_runs=${STARTUP_RUNS:-20}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DRATES_BUILD_BENCH=ON \
  -DRATES_BUILD_TESTS=OFF -DRATES_BUILD_APP=ON >/dev/null
cmake --build "$build" >/dev/null

log=$(mktemp)
trap 'rm -f "$log"' EXIT
# Medians of the repetitions; the ratios are taken from them.
flags=(--benchmark_min_time="$min_time" --benchmark_repetitions="$repetitions"
       --benchmark_report_aggregates_only=true)

echo "== number text"
"$build/bench/bench_number_text" "${flags[@]}" | tee -a "$log"
echo "== refresh"
"$build/bench/bench_refresh" "${flags[@]}" | tee -a "$log"
echo "== error box"
"$build/bench/bench_error_box" "${flags[@]}" | tee -a "$log"
echo "== start-up"
bash bench/startup.sh "$build" "$startup_runs" | tee -a "$log"

rows=$(grep '^ratio |' "$log" | sed 's/^ratio | //')
echo
echo "== ratios (ours / reference; lower is better, 1.00 is the floor)"
awk -F' [|] ' '{ for (i = 1; i <= 4; i++) { cell[NR, i] = $i; if (length($i) > w[i]) w[i] = length($i) } }
  END { for (r = 1; r <= NR; r++)
          printf "%-*s  %*s  %*s  %*s\n", w[1], cell[r, 1], w[2], cell[r, 2], w[3], cell[r, 3], w[4], cell[r, 4] }' \
  <<<"$rows"

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n1)
compiler=$(c++ -dumpfullversion 2>/dev/null || echo "?")
qt=$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null | sed 's/+.*//' || echo "?")
gbench=$(dpkg-query -W -f='${Version}' libbenchmark-dev 2>/dev/null | sed 's/-.*//' || echo "?")
echo
echo "== Markdown for bench/README.md (Latest figures)"
echo
echo "| measure | ours | reference | ours / reference |"
echo "|---|---:|---:|---:|"
sed 's/^/| /; s/$/ |/' <<<"$rows"
echo
echo "Median of $repetitions repetitions (start-up: of $startup_runs runs), $(date +%Y-%m-%d)," \
     "$cpu, $(nproc) threads; Release, g++ $compiler, Qt $qt, Google Benchmark $gbench." \
     "Command: \`bench/run-benchmarks.sh\`."
