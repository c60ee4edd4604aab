#!/usr/bin/env bash
# The Windows build's number texts against the native build's, byte for byte.
#   compare_number_texts.sh WINE_RUN WINDOWS_PROGRAM NATIVE_PROGRAM OUT_DIR COUNT
set -euo pipefail
wine_run=$1 windows=$2 native=$3 out=$4 count=$5
mkdir -p "$out"
"$native" "$count" >"$out/linux.txt"
"$wine_run" "$windows" "$count" >"$out/windows.txt"
lines=$(wc -l <"$out/linux.txt")
if ((lines != count)); then
  echo "the native program wrote $lines lines, not $count" >&2
  exit 1
fi
if ! cmp -s "$out/linux.txt" "$out/windows.txt"; then
  echo "the Windows build's results differ from Linux's (first differences; files in $out):" >&2
  diff "$out/linux.txt" "$out/windows.txt" | head -n 20 >&2 || true
  exit 1
fi
echo "$count number texts: parse, format, convert and store identical on Linux and Windows"
