#!/usr/bin/env bash
# Builds the program in Release and packs it into a .deb under build/deb.
# Progress goes to stderr; stdout holds only the path of the package.
set -euo pipefail
cd "$(dirname "$0")/.."
exec 3>&1 1>&2
source scripts/packages.sh
# dpkg-dev gives dpkg-shlibdeps for the Depends line; desktop-file-utils checks the entry.
bash scripts/ensure-packages.sh "${BUILD_PACKAGES[@]}" dpkg-dev desktop-file-utils

desktop-file-validate packaging/io.github.rates.Rates.desktop
cmake -S . -B build/deb -DCMAKE_BUILD_TYPE=Release -DRATES_BUILD_TESTS=OFF >/dev/null
cmake --build build/deb -j "$(nproc)"
# A package left from an older version would make the path below ambiguous.
rm -f build/deb/rates_*.deb
(cd build/deb && cpack -G DEB)
ls "$PWD"/build/deb/rates_*.deb >&3
