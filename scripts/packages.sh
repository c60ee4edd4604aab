# Package lists shared by the run and test commands.
# The window is laid out for a narrow sans face: DejaVu Sans Condensed comes with fonts-dejavu-extra.
BUILD_PACKAGES=(cmake make g++ qt6-base-dev libgl-dev fonts-dejavu-core fonts-dejavu-extra)
TEST_PACKAGES=(googletest libgtest-dev libgmock-dev libbenchmark-dev)
