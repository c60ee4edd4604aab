# Package lists shared by the run and test commands.
# The window is laid out for a narrow sans face: DejaVu Sans Condensed comes with fonts-dejavu-extra.
BUILD_PACKAGES=(cmake make g++ qt6-base-dev libgl-dev fonts-dejavu-core fonts-dejavu-extra)
# The tests also run built with clang, its sanitizer runtimes included.
TEST_PACKAGES=(googletest libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev)
# The window test on a real X server: Xvfb, a window manager, and libxcb for
# the test's own X client, its XTEST part to type and click as a user would.
TEST_PACKAGES+=(xvfb openbox libxcb1-dev libxcb-xtest0-dev)
