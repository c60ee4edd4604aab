#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, replays the saved regressions, then
# runs each target for a short while from a copy of its seed corpus with its
# dictionary. Not part of CI. Exits non-zero on any finding.
#
#   fuzz/run-fuzzers.sh [seconds per target, default 60]
#
# RATES_FUZZ_BUILD_DIR overrides the build folder (default build/fuzz).
# A finding's input lands in <build>/fuzz/findings/<target>/.
set -euo pipefail

seconds="${1:-60}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${RATES_FUZZ_BUILD_DIR:-$root/build/fuzz}"
targets=(fuzz_number_text fuzz_scrape fuzz_http_answer fuzz_daily_document)

source "$root/scripts/packages.sh"
source "$root/scripts/jobs.sh"
bash "$root/scripts/ensure-packages.sh" "${TOOL_PACKAGES[@]}" "${CLANG_PACKAGES[@]}"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DRATES_BUILD_FUZZ=ON -DRATES_BUILD_APP=OFF \
  -DRATES_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target "${targets[@]}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0

for target in "${targets[@]}"; do
  binary="$build/fuzz/$target"
  findings="$build/fuzz/findings/$target"
  mkdir -p "$findings"
  log="$work/$target.log"

  # Inputs that once failed must pass before any new search.
  regressions="$root/fuzz/regressions/$target"
  if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
    if ! "$binary" -runs=0 "$regressions"/* >"$log" 2>&1; then
      echo "$target: a saved regression still fails:"
      grep -E -A3 "FUZZ CHECK FAILED|ERROR: |SUMMARY: " "$log" | head -30 || tail -20 "$log"
      status=1
    fi
  fi

  # The number text reaches its accumulation overflow only past 4933 digits.
  extra=()
  if [ "$target" = fuzz_number_text ]; then extra=(-max_len=6000); fi

  cp -r "$root/fuzz/corpus/$target" "$work/corpus-$target"
  if "$binary" "$work/corpus-$target" -dict="$root/fuzz/$target.dict" \
    -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
    -artifact_prefix="$findings/" -print_final_stats=1 "${extra[@]}" >"$log" 2>&1; then
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
    line="$(grep -E '^#[0-9]+' "$log" | tail -1)"
    echo "$target: no finding in ${seconds}s, $runs runs; last: $line"
  else
    echo "$target: FINDING (input saved under $findings):"
    grep -E -A3 "FUZZ CHECK FAILED|ERROR: |SUMMARY: |Test unit written" "$log" | head -30 ||
      tail -40 "$log"
    status=1
  fi
done

exit "$status"
