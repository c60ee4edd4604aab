#!/usr/bin/env bash
# Builds the programs in Release and packs them into two .debs under build/deb,
# rates and rates-page, each checked by lintian. Progress goes to stderr;
# stdout holds only the paths of the packages, one a line.
set -euo pipefail
cd "$(dirname "$0")/.."
exec 3>&1 1>&2
source scripts/packages.sh
source scripts/jobs.sh
bash scripts/ensure-packages.sh "${BUILD_PACKAGES[@]}" "${PACKAGING_PACKAGES[@]}"

desktop-file-validate packaging/io.github.rates.Rates.desktop
# The hardening of a Debian build: fortified functions, strong stack
# protector, full RELRO with BIND_NOW, and a position-independent executable.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS) -pie"
cmake -S . -B build/deb -DCMAKE_BUILD_TYPE=Release -DRATES_BUILD_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build build/deb
# A package left from an older version would make the path below ambiguous.
rm -f build/deb/rates_*.deb
(cd build/deb && cpack -G DEB)
deb=$(ls "$PWD"/build/deb/rates_*.deb)
lintian --fail-on error,warning "$deb"
echo "$deb" >&3
bash packaging/rates-page/build-deb.sh build/deb >&3
