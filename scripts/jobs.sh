# The parallel-job cap shared by every script (sourced, not run).
#
# RATES_JOBS caps both the build and ctest; without it, CMake's own
# CMAKE_BUILD_PARALLEL_LEVEL and CTEST_PARALLEL_LEVEL are kept (one set alone
# caps both); without any, all cores. The scripts pass no -j of their own:
# `cmake --build` and `ctest` read the two exported variables.
rates_set_jobs() {
  local build ctest value
  if [ -n "${RATES_JOBS:-}" ]; then
    build=$RATES_JOBS ctest=$RATES_JOBS
  else
    build=${CMAKE_BUILD_PARALLEL_LEVEL:-${CTEST_PARALLEL_LEVEL:-$(nproc)}}
    ctest=${CTEST_PARALLEL_LEVEL:-$build}
  fi
  for value in "$build" "$ctest"; do
    if ! [[ $value =~ ^[1-9][0-9]*$ ]]; then
      echo "jobs: '$value' is not a positive whole number (RATES_JOBS," \
        "CMAKE_BUILD_PARALLEL_LEVEL, CTEST_PARALLEL_LEVEL)" >&2
      return 1
    fi
  done
  export CMAKE_BUILD_PARALLEL_LEVEL=$build CTEST_PARALLEL_LEVEL=$ctest
}
rates_set_jobs
