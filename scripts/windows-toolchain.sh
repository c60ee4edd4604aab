#!/usr/bin/env bash
# Sets up the Windows cross build: Debian's MinGW-w64, Wine, NSIS, Xvfb, and
# Qt 6 for MinGW built from Debian's own qt6-base source against Debian's Qt
# host tools. The installed Qt is kept in one cache folder keyed by its
# version and options, and reused when present; a fresh machine builds it once.
#
#   scripts/windows-toolchain.sh        (prints the Qt prefix on stdout)
#
# RATES_CACHE_DIR  where installed Qt builds are kept (default /var/cache/rates-build)
# RATES_JOBS       parallel jobs of the Qt build (scripts/jobs.sh)
# The source and the build tree live in build/qt6-mingw-KEY/ and are removed after
# a successful install (RATES_KEEP_QT_BUILD=1 keeps them).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
source scripts/packages.sh
source scripts/jobs.sh
bash scripts/ensure-packages.sh "${WINDOWS_PACKAGES[@]}" >&2

say() { echo "windows-toolchain: $*" >&2; }

# Qt for MinGW must be the version of the host tools it is built against.
source_version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev-tools)
qt_version=${source_version%%+*}
qt_version=${qt_version%%-*}
toolchain=$repo/cmake/mingw-w64-x86_64.cmake

# Tablet support off: Debian's source drops the Wintab header it needs.
# Direct2D on: the Windows platform plugin does not link without it.
# Only what the window and its tests use; the offscreen platform for tests.
qt_options=(
  -G Ninja -DCMAKE_BUILD_TYPE=Release
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
  -DFEATURE_tabletevent=OFF -DFEATURE_direct2d=ON
  -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_printsupport=OFF
  -DFEATURE_dbus=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF
)
# The key: the source's version, these options and the toolchain file (what
# the installed Qt depends on; the rest of this script does not change it).
key=$({
  echo "$source_version"
  printf '%s\n' "${qt_options[@]}"
  cat "$toolchain"
} | sha256sum | cut -c1-12)
cache_root=${RATES_CACHE_DIR:-/var/cache/rates-build}
prefix=$cache_root/qt6-mingw-$qt_version-$key

if [ -f "$prefix/lib/cmake/Qt6/Qt6Config.cmake" ]; then
  say "Qt $qt_version for MinGW cached in $prefix"
  echo "$prefix"
  exit 0
fi

mkdir -p "$cache_root" || {
  say "cannot create $cache_root; set RATES_CACHE_DIR to a writable folder"
  exit 1
}
# One build per key at a time; a second run waits and then finds it.
exec 9>"$cache_root/.lock-$key"
flock 9
if [ -f "$prefix/lib/cmake/Qt6/Qt6Config.cmake" ]; then
  say "Qt $qt_version for MinGW cached in $prefix"
  echo "$prefix"
  exit 0
fi

work=$repo/build/qt6-mingw-$key
rm -rf "$work"
mkdir -p "$work"/apt/lists/partial "$work"/apt/cache/archives/partial "$work"/apt/parts "$work"/src

# A private apt: deb-src lines for the mirror the host tools came from, its
# own lists and cache in the build folder; the system's sources stay as they are.
mirrors=$(apt-cache policy qt6-base-dev-tools | awk '
  /^ \*\*\* / { mine = 1; next }
  /^     [^ ]/ && !/^        / { mine = 0 }
  mine && $2 ~ /^[a-z]+:\/\// { split($3, sc, "/"); print $2, sc[1], sc[2] }')
if [ -z "$mirrors" ]; then
  say "apt knows no mirror for qt6-base-dev-tools $source_version"
  exit 1
fi
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
signed=""
[ -f "$keyring" ] && signed="[signed-by=$keyring] "
while read -r uri suite component; do
  echo "deb-src $signed$uri $suite $component"
done <<<"$mirrors" >"$work/apt/sources.list"
apt_private=(-o "Dir::Etc::sourcelist=$work/apt/sources.list" -o "Dir::Etc::sourceparts=$work/apt/parts"
  -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt/cache" -o "Debug::NoLocking=1")
say "fetching qt6-base $source_version source from: $(cut -d' ' -f2- "$work/apt/sources.list" | tr '\n' ' ')"
apt-get "${apt_private[@]}" -qq update >&2
(cd "$work/src" && apt-get "${apt_private[@]}" -qq source "qt6-base=$source_version" >&2)
src=$(find "$work/src" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*' | head -n1)
[ -n "$src" ] || {
  say "apt-get source gave no qt6-base folder"
  exit 1
}

say "configuring Qt $qt_version for x86_64-w64-mingw32 (log: $work/configure.log)"
if ! cmake -S "$src" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_INSTALL_PREFIX="$prefix" "${qt_options[@]}" >"$work/configure.log" 2>&1; then
  tail -n 40 "$work/configure.log" >&2
  say "Qt's configure FAILED (full log above: $work/configure.log)"
  exit 1
fi

# Ninja's own count, one line per tenth of the build, the full log aside.
say "building Qt with $CMAKE_BUILD_PARALLEL_LEVEL jobs (log: $work/build.log)"
started=$SECONDS
status=0
NINJA_STATUS="[%f/%t] " cmake --build "$work/build" -- -j "$CMAKE_BUILD_PARALLEL_LEVEL" 2>&1 |
  tee "$work/build.log" | awk -F'[][/]' '
    /^\[[0-9]+\/[0-9]+\] / && $3 > 0 {
      tenth = int(10 * $2 / $3); if (tenth > shown) { shown = tenth
        printf "windows-toolchain: Qt build %d%% (%d of %d steps)\n", 10 * tenth, $2, $3 > "/dev/stderr" } }' ||
  status=$?
if ((status != 0)) || grep -q '^FAILED: ' "$work/build.log"; then
  grep -A 30 -m 3 '^FAILED: ' "$work/build.log" >&2 || tail -n 40 "$work/build.log" >&2
  say "Qt's build FAILED (full log: $work/build.log)"
  exit 1
fi
say "Qt built in $((SECONDS - started)) s"

# Installed beside the cache under a temporary name, then renamed: a run cut
# off halfway leaves no Qt that looks complete.
staging=$cache_root/.staging-$key-$$
rm -rf "$staging"
DESTDIR=$staging cmake --install "$work/build" >"$work/install.log" 2>&1
mv -T "$staging$prefix" "$prefix"
rm -rf "$staging"
[ "${RATES_KEEP_QT_BUILD:-0}" = 1 ] || rm -rf "$work"
say "Qt $qt_version for MinGW installed in $prefix ($(du -sh "$prefix" | cut -f1))"
echo "$prefix"
