# Sourced by the Windows rows that need a real window: Xvfb with openbox, the
# test's own Wine prefix, and one cleanup for all they start. Sets DISPLAY,
# RATES_WINE_DIR and `work`; `x_started PID` registers a process to end.
for tool in Xvfb openbox xdotool xwd xwininfo; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (scripts/packages.sh: WINDOWS_PACKAGES)"
    exit 77
  fi
done
work=$(mktemp -d)
started=()
x_started() { started+=("$1"); }
x_cleanup() {
  local pid
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  "$wine_run" --stop || true
  rm -rf "$work"
}
trap x_cleanup EXIT
# A prefix of the test's own: what it changes (the regional settings, what it
# installs) meets no other test.
export RATES_WINE_DIR=$prefix_dir
# Wine's own window system, whatever platform the other tests are given.
unset QT_QPA_PLATFORM
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
x_started $!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
if ! [ -s "$work/display" ]; then
  echo "SKIP: Xvfb did not start: $(cat "$work/xvfb.log")"
  exit 77
fi
export DISPLAY=:$(tr -dc 0-9 <"$work/display")
openbox >/dev/null 2>&1 &
x_started $!

# The window Form1 once it shows, within a minute (Wine's first start is slow).
x_window() {
  timeout 60 xdotool search --sync --onlyvisible --name '^Form1$' | head -n1 || true
}

# Waits until `file` has a line matching `pattern`; fails after 30 s.
x_wait_line() {
  local file=$1 pattern=$2
  for _ in $(seq 300); do
    grep -q -- "$pattern" "$file" && return 0
    sleep 0.1
  done
  echo "FAIL: no line matching '$pattern'; the window showed:" >&2
  cat "$file" >&2
  return 1
}

# Closes the window with Alt+F4 and waits for the program to end with 0.
x_close() {
  local window=$1 pid=$2 status=0
  xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4
  for _ in $(seq 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    echo "FAIL: the program still runs 20 s after Alt+F4" >&2
    return 1
  fi
  wait "$pid" || status=$?
  if ((status != 0)); then
    echo "FAIL: the program ended with $status after Alt+F4" >&2
    return 1
  fi
}

# The window with the window manager's frame, as PNG.
x_shot() {
  bash "$(dirname "${BASH_SOURCE[0]}")/../../docs/frame-shot.sh" "$1" "$2"
}
