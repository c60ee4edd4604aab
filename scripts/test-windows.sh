# The Windows stage of scripts/test.sh (sourced there): Qt for MinGW built or
# reused (scripts/windows-toolchain.sh), then the mingw preset built and its
# tests run under Wine like any other build, then Wine's server stopped.
# Run alone with: scripts/test.sh mingw

windows_stage() {
  local started=$SECONDS qt
  echo "== mingw: Qt for MinGW (scripts/windows-toolchain.sh)"
  if ! qt=$(bash scripts/windows-toolchain.sh); then
    lines+=("mingw: Qt for MinGW FAILED, nothing built")
    broken+=(mingw)
    return
  fi
  lines+=("mingw: Qt for MinGW ready in $((SECONDS - started)) s ($qt)")
  export RATES_QT_MINGW=$qt
  # Wine's server and services start with the first program the build runs
  # (wine-run, detached from every test's output); stopped at the end.
  local wine_run=build/mingw/wine-run
  run_preset mingw
  if [ -x "$wine_run" ]; then "$wine_run" --stop; fi
}
