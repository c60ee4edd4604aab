# The parallel-job cap shared by every script (sourced, not run).
#
# RATES_JOBS caps both the build and ctest; without it, CMake's own
# CMAKE_BUILD_PARALLEL_LEVEL and CTEST_PARALLEL_LEVEL are kept (one set alone
# caps both); without any, all cores. The scripts pass no -j of their own:
# `cmake --build` and `ctest` read the two exported variables.
rates_set_jobs() {
  local cap=${RATES_JOBS:-${CMAKE_BUILD_PARALLEL_LEVEL:-${CTEST_PARALLEL_LEVEL:-$(nproc)}}}
  local value
  for value in "$cap" "${CMAKE_BUILD_PARALLEL_LEVEL:-$cap}" "${CTEST_PARALLEL_LEVEL:-$cap}"; do
    if ! [[ $value =~ ^[1-9][0-9]*$ ]]; then
      echo "jobs: '$value' is not a positive whole number (RATES_JOBS," \
        "CMAKE_BUILD_PARALLEL_LEVEL, CTEST_PARALLEL_LEVEL)" >&2
      return 1
    fi
  done
  if [ -n "${RATES_JOBS:-}" ]; then
    export CMAKE_BUILD_PARALLEL_LEVEL=$RATES_JOBS CTEST_PARALLEL_LEVEL=$RATES_JOBS
  else
    export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$cap}
    export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$cap}
  fi
  # For anything else a script runs side by side.
  RATES_JOB_CAP=$cap
}
rates_set_jobs
