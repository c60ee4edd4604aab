#!/usr/bin/env bash
# Builds what a Windows user installs, cross-built here: the per-user
# installer and the portable zip, for the rate page given (default: the
# build's default, http://localhost:7820/). Qt for MinGW is built once and
# cached (scripts/windows-toolchain.sh). Progress goes to stderr; stdout holds
# only the paths of the installer and the zip.
#
#   packaging/build-windows.sh [RATES_PAGE_URL]
#   packaging/build-windows.sh http://rates.example.org/
set -euo pipefail
cd "$(dirname "$0")/.."
exec 3>&1 1>&2
source scripts/jobs.sh
qt=$(bash scripts/windows-toolchain.sh)
# Without a page given, the build's default, not the one an earlier run chose.
page=(-URATES_PAGE_URL)
[ $# -ge 1 ] && page=(-DRATES_PAGE_URL="$1")
folder=build/windows-release
cmake -S . -B "$folder" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DRATES_BUILD_TESTS=OFF -DRATES_BUILD_PAGE=OFF \
  -DRATES_QT_PREFIX="$qt" "${page[@]}" >/dev/null
cmake --build "$folder" --target windows_package >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$folder/CMakeCache.txt")
url=$(sed -n 's/^RATES_PAGE_URL:STRING=//p' "$folder/CMakeCache.txt")
echo "build-windows: Rates $version for the page $url"
echo "$PWD/$folder/packaging/windows/rates-$version-setup.exe" >&3
echo "$PWD/$folder/packaging/windows/rates-$version-windows-x64.zip" >&3
