# Package lists shared by the scripts; no script names a package of its own.
# Compilers and build tools: enough for the parts without the window (scripts/long-run.sh).
TOOL_PACKAGES=(cmake make g++)
# The window is laid out for a narrow sans face: DejaVu Sans Condensed comes with fonts-dejavu-extra.
# qt6-translations-l10n: Qt's own texts (context menus, box buttons) in the user's language.
# rates-page fetches with libcurl (OpenSSL) and parses with libxml2.
BUILD_PACKAGES=("${TOOL_PACKAGES[@]}" qt6-base-dev libgl-dev fonts-dejavu-core fonts-dejavu-extra
  qt6-translations-l10n libcurl4-openssl-dev libxml2-dev)
GTEST_PACKAGES=(googletest libgtest-dev libgmock-dev)
BENCH_PACKAGES=(libbenchmark-dev)
# clang with its sanitizer and libFuzzer runtimes: the tests also run built with it.
CLANG_PACKAGES=(clang libclang-rt-14-dev)
# The window test on a real X server: Xvfb, a window manager, and libxcb for
# the test's own X client, its XTEST part to type and click as a user would.
X11_TEST_PACKAGES=(xvfb openbox libxcb1-dev libxcb-xtest0-dev)
# rates-page's rows: a loopback HTTPS source in Python with a CA openssl makes.
PAGE_TEST_PACKAGES=(openssl python3)
# The page served end to end by nginx; systemd-analyze and systemd-sysusers
# check the units, man-db the manual page they name.
SERVE_TEST_PACKAGES=(nginx-light systemd man-db)
# scripts/try-page.sh: the loopback source (python3, openssl) and nginx.
TRY_PAGE_PACKAGES=("${PAGE_TEST_PACKAGES[@]}" nginx-light)
# The Debian packages (scripts/test-debian.sh): built by dpkg-buildpackage with
# debhelper, checked by lintian, then installed on a booted Debian 12 made by
# debootstrap and started by systemd-nspawn (systemd-container); desktop-file-utils
# checks the desktop entry; pkg-config finds Qt for the guest's refresh driver.
DEBIAN_PACKAGES=(dpkg-dev debhelper lintian desktop-file-utils pkg-config debootstrap
  systemd-container)
# What that guest holds besides the packages' own dependencies (read from the
# built .debs): systemd as PID 1, the source's stand-in (python3, openssl),
# curl to ask nginx, and the font the converter recommends.
GUEST_PACKAGES=(systemd systemd-sysv dbus python3 openssl curl fonts-dejavu-extra)
# CI also checks every C++ file against .clang-format.
TEST_PACKAGES=("${GTEST_PACKAGES[@]}" "${BENCH_PACKAGES[@]}" "${CLANG_PACKAGES[@]}"
  "${X11_TEST_PACKAGES[@]}" "${PAGE_TEST_PACKAGES[@]}" "${SERVE_TEST_PACKAGES[@]}" clang-format)
# docs/window-shot.sh: typing and clicking (xdotool), the window's capture
# (xwd) and its conversion to PNG (netpbm), on the window test's X server.
SCREENSHOT_PACKAGES=(xvfb openbox xdotool x11-apps netpbm)
# The Windows build: the MinGW-w64 cross compiler (posix threads), Wine to run
# its tests, NSIS for the installer, Xvfb for the real window. Qt for MinGW is
# built from Debian's qt6-base source (dpkg-dev unpacks it) against Debian's
# own Qt host tools, with Ninja.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix wine wine64 nsis xvfb dpkg-dev ninja-build cmake
  qt6-base-dev qt6-base-dev-tools googletest)
# The window on Windows: the .ico for the executable (icoutils), Wine's own
# fonts with its MS Sans Serif (the window tests under Wine), the portable zip,
# and the real-window row on Xvfb with openbox, driven by xdotool, against a
# loopback page (python3).
WINDOWS_PACKAGES+=(icoutils fonts-wine zip xdotool openbox x11-apps netpbm python3)
