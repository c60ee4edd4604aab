#!/usr/bin/env bash
# Builds everything and runs every test with GCC and with clang, each once in
# a normal build and once under AddressSanitizer and UndefinedBehaviorSanitizer:
# an ordering or undefined-behaviour fault that one compiler's output hides
# shows in the other's. Then the download worker's tests under
# ThreadSanitizer. Then the Windows build (MinGW-w64), its tests under Wine
# (scripts/test-windows.sh). Every build treats warnings as errors, the clang
# builds also build the fuzz targets and replay their corpora and saved
# regressions, and a C++ file that .clang-format would change fails first.
#
#   scripts/test.sh [preset...]    (default: gcc gcc-asan clang clang-asan clang-tsan debian mingw)
#
# "debian" is scripts/test-debian.sh: the Debian packages built and checked on
# a booted Debian 12; "mingw" the Windows build under Wine.
#
# The builds are the presets of CMakePresets.json; each one runs even when an
# earlier one failed, and the run ends with a line per build and the total
# (the last line: "N passed, N failed, N skipped"). Exits non-zero when the
# format check, a build or a test failed. RATES_JOBS caps the parallel jobs
# (scripts/jobs.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
source scripts/jobs.sh
bash scripts/ensure-packages.sh "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

presets=("$@")
if ((${#presets[@]} == 0)); then presets=(gcc gcc-asan clang clang-asan clang-tsan debian mingw); fi

# Every tracked C++ file exactly as .clang-format writes it (each build's
# ctest runs the same check as format_check); here it stops the run before
# any build. A check that cannot run (77) fails here too.
echo "== format (.clang-format)"
if ! bash scripts/check-format.sh; then
  echo "format: FAILED, nothing built"
  echo "0 passed, 0 failed, 0 skipped"
  exit 1
fi

results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
lines=()
passed=0 failed=0 skipped=0 broken=()

# The number in attribute $1 of the JUnit file $2's <testsuite> element (its
# first such attribute; the test cases carry none of these names).
count() {
  local found
  found=$(grep -o -m1 "[[:space:]]$1=\"[0-9]*\"" "$2" | head -n1 | tr -dc 0-9)
  echo "${found:-0}"
}

# run_preset <preset>: configure, build, test; adds the build's line.
run_preset() {
  local preset=$1 junit=$results/$1.xml started=$SECONDS
  echo "== $preset: $(cmake --list-presets | sed -n "s/^ *\"$preset\" *- //p")"
  # The tools of the page's rows were installed above: none may be missing.
  if ! cmake --preset "$preset" -DRATES_REQUIRE_PAGE_TOOLS=ON >/dev/null; then
    lines+=("$preset: configure FAILED, no test run")
    broken+=("$preset")
    return
  fi
  if ! cmake --build --preset "$preset"; then
    lines+=("$preset: build FAILED, no test run")
    broken+=("$preset")
    return
  fi
  local status=0
  ctest --preset "$preset" --output-junit "$junit" || status=$?
  if [ ! -s "$junit" ]; then
    lines+=("$preset: ctest FAILED with status $status before any result")
    broken+=("$preset")
    return
  fi
  local tests fails skips
  tests=$(count tests "$junit")
  fails=$(count failures "$junit")
  skips=$(( $(count skipped "$junit") + $(count disabled "$junit") ))
  local passes=$((tests - fails - skips))
  lines+=("$preset: $passes passed, $fails failed, $skips skipped ($((SECONDS - started)) s)")
  passed=$((passed + passes)) failed=$((failed + fails)) skipped=$((skipped + skips))
  if ((status != 0 && fails == 0)); then
    lines+=("$preset: ctest ended with status $status")
    broken+=("$preset")
  fi
}

# run_script <name> <script>: a stage whose last line is "N passed, N failed, N skipped".
run_script() {
  local log=$results/$1.log started=$SECONDS status=0
  echo "== $1: $2"
  bash "$2" 2>&1 | tee "$log" || status=$?
  if [[ $(tail -n 1 "$log") =~ ^([0-9]+)\ passed,\ ([0-9]+)\ failed,\ ([0-9]+)\ skipped$ ]]; then
    lines+=("$1: ${BASH_REMATCH[0]} ($((SECONDS - started)) s)")
    passed=$((passed + BASH_REMATCH[1])) failed=$((failed + BASH_REMATCH[2]))
    skipped=$((skipped + BASH_REMATCH[3]))
    if ((status != 0 && BASH_REMATCH[2] == 0)); then broken+=("$1"); fi
  else
    lines+=("$1: FAILED with status $status before any result")
    broken+=("$1")
  fi
}

source scripts/test-windows.sh
for preset in "${presets[@]}"; do
  case $preset in
    debian) run_script debian scripts/test-debian.sh ;;
    mingw) windows_stage ;;
    *) run_preset "$preset" ;;
  esac
done

echo
echo "== summary (jobs: $CMAKE_BUILD_PARALLEL_LEVEL build, $CTEST_PARALLEL_LEVEL ctest)"
printf '%s\n' "${lines[@]}"
if ((${#broken[@]})); then echo "did not finish: ${broken[*]}"; fi
echo "$passed passed, $failed failed, $skipped skipped"
((failed == 0 && ${#broken[@]} == 0))
