#!/usr/bin/env bash
# Captures an X window with the window manager's frame around it as PNG
# (xwd, netpbm), on the display in DISPLAY. Used by docs/window-shot.sh and
# the Windows real-window row.
#
#   docs/frame-shot.sh WINDOW_ID OUT.png
set -euo pipefail
window=$1 out=$2
# The window manager's frame: the ancestor that is a child of the root.
frame=$window
root=$(xwininfo -root | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')
while :; do
  parent=$(xwininfo -tree -id "$frame" | sed -n 's/.*Parent window id: \(0x[0-9a-f]*\).*/\1/p')
  [ -z "$parent" ] || [ "$((parent))" -eq "$((root))" ] && break
  frame=$parent
done
xwd -silent -id "$frame" | xwdtopnm 2>/dev/null | pnmtopng >"$out"
