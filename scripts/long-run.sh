#!/usr/bin/env bash
# The long-run check, not part of CI: 10,000 refreshes and 100,000
# conversions in one process against a loopback server (tests/longrun), after
# a warm-up of their own, in a normal and in a sanitizer build. Prints peak (VmHWM) and current (VmRSS)
# memory at the start, after the warm-up and at the end of each run; fails
# when memory grows after the warm-up by more than the margin, when the
# sanitizer finds a leak or a fault, or when a result is not the expected one.
#
#   scripts/long-run.sh [refreshes [conversions [margin_kib]]]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
source scripts/jobs.sh
bash scripts/ensure-packages.sh "${TOOL_PACKAGES[@]}" "${GTEST_PACKAGES[@]}"

driver=tests/longrun/long_run

build() {
  local dir=$1
  shift
  # The driver needs neither the window nor Qt, nor rates-page's libraries.
  cmake -S . -B "$dir" -DRATES_BUILD_APP=OFF -DRATES_BUILD_PAGE=OFF "$@" >/dev/null
  cmake --build "$dir" --target long_run >/dev/null
}

run() {
  local started=$SECONDS status=0
  "$@" || status=$?
  echo "took $((SECONDS - started)) s, exit status $status"
  return "$status"
}

echo "== normal build (build/longrun)"
build build/longrun -DCMAKE_BUILD_TYPE=RelWithDebInfo
normal=0
run "build/longrun/$driver" "$@" || normal=$?

echo "== sanitizer build (build/longrun-asan): leaks checked at exit"
build build/longrun-asan -DCMAKE_BUILD_TYPE=Debug -DRATES_SANITIZE=ON
# Freed blocks stay resident in ASan's quarantine (256 MiB by default) until
# it is full, which would read as growth; a small one fills during the
# warm-up (at least 1000 refreshes, whatever the count), so the figures after
# it compare.
asan=0
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:quarantine_size_mb=16 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run "build/longrun-asan/$driver" "$@" || asan=$?

if ((normal != 0 || asan != 0)); then
  echo "long run FAILED (normal: $normal, sanitizer: $asan)" >&2
  exit 1
fi
echo "long run passed: memory flat after warm-up in both builds, no leaks"
