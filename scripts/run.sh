#!/usr/bin/env bash
# Builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
source scripts/jobs.sh
bash scripts/ensure-packages.sh "${BUILD_PACKAGES[@]}"

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DRATES_BUILD_TESTS=OFF >/dev/null
cmake --build build/release --target rates
exec build/release/app/rates "$@"
