#!/usr/bin/env bash
# Retakes docs/window.png: the program on a display of its own (Xvfb with
# openbox for the title bar), 100 typed into the amount field and "Перевод"
# pressed, the window captured with its frame.
#
#   docs/window-shot.sh [output.png]     (default docs/window.png)
#
# RATES_PROGRAM: an already built program instead (build/dev/app/rates, ...).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
source scripts/jobs.sh
bash scripts/ensure-packages.sh "${BUILD_PACKAGES[@]}" "${SCREENSHOT_PACKAGES[@]}"
out=${1:-docs/window.png}

program=${RATES_PROGRAM:-}
if [ -z "$program" ]; then
  cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DRATES_BUILD_TESTS=OFF >/dev/null
  cmake --build build/release --target rates >/dev/null
  program=build/release/app/rates
fi

work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# A free display number from the server itself; local socket only.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(tr -dc 0-9 <"$work/display")
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1

LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb "$program" >/dev/null 2>&1 &
pids+=($!)
window=$(xdotool search --sync --onlyvisible --name '^Form1$' | head -n1)
xdotool windowactivate --sync "$window"
sleep 0.5
# Places from app/unit1.ui: the amount field, then the convert button.
xdotool mousemove --window "$window" 130 74 click --repeat 3 1
xdotool key --window "$window" ctrl+a
xdotool type --window "$window" --delay 50 100
xdotool mousemove --window "$window" 134 108 click 1
# The pointer off the window, so that nothing shows hovered.
xdotool mousemove 700 500
sleep 0.5

bash docs/frame-shot.sh "$window" "$out"
echo "$out"
