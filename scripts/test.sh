#!/usr/bin/env bash
# Builds everything and runs every test with GCC and with clang, each once in
# a normal build and once under AddressSanitizer and UndefinedBehaviorSanitizer:
# an ordering or undefined-behaviour fault that one compiler's output hides
# shows in the other's. Every build treats warnings as errors, the clang builds
# also build the fuzz targets and replay their corpora and saved regressions,
# and a C++ file that .clang-format would change fails first. RATES_JOBS caps
# the parallel jobs (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
bash scripts/ensure-packages.sh "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

jobs=${RATES_JOBS:-$(nproc)}
export QT_QPA_PLATFORM=offscreen
export CTEST_OUTPUT_ON_FAILURE=1
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# Every tracked C++ file exactly as .clang-format writes it.
check_format() {
  echo "== format (.clang-format)"
  git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
}

# run_suite <title> <build dir> <C compiler> <C++ compiler> <cmake options...>
run_suite() {
  local title=$1 dir=$2 cc=$3 cxx=$4
  shift 4
  echo "== $title"
  CC=$cc CXX=$cxx cmake -S . -B "$dir" -DRATES_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --timeout 600
}

check_format
run_suite "GCC, normal build" build/test gcc g++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRATES_BUILD_BENCH=ON
run_suite "GCC, sanitizer build (ASan + UBSan)" build/asan gcc g++ \
  -DCMAKE_BUILD_TYPE=Debug -DRATES_SANITIZE=ON
# Built for another rate page, so that the window tests show the built-in
# page is the configured one (the host only named; no traffic leaves loopback).
run_suite "clang, normal build" build/clang clang clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRATES_BUILD_BENCH=ON -DRATES_BUILD_FUZZ=ON \
  -DRATES_PAGE_URL=http://rates.example.test/
run_suite "clang, sanitizer build (ASan + UBSan)" build/clang-asan clang clang++ \
  -DCMAKE_BUILD_TYPE=Debug -DRATES_SANITIZE=ON -DRATES_BUILD_FUZZ=ON

# The hand-over between the window's thread and the download worker, under
# ThreadSanitizer: only the Qt-free adapter and its tests (ctest label "thread").
echo "== clang, ThreadSanitizer build (the download worker)"
CC=clang CXX=clang++ cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=Debug -DRATES_BUILD_APP=OFF \
  -DRATES_WERROR=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread >/dev/null
cmake --build build/tsan -j "$jobs" --target background_get_tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build/tsan -j "$jobs" --timeout 600 -L thread --no-tests=error
