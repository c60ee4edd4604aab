#!/usr/bin/env bash
# Every tracked C++ file exactly as .clang-format writes it; names each file
# that differs and exits 1. Exits 77 (a skip for ctest) where it cannot check:
# no clang-format, or a source tree that is not a git checkout.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang-format >/dev/null; then
  echo "format check skipped: no clang-format (package clang-format)"
  exit 77
fi
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "format check skipped: $PWD is not a git checkout, so no list of tracked files"
  exit 77
fi
if ! git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror; then
  echo "format: the files named above differ from .clang-format (fix: clang-format -i FILE)"
  exit 1
fi
