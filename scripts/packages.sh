# Package lists shared by the run and test commands.
# The window is laid out for a narrow sans face: DejaVu Sans Condensed comes with fonts-dejavu-extra.
# qt6-translations-l10n: Qt's own texts (context menus, box buttons) in the user's language.
BUILD_PACKAGES=(cmake make g++ qt6-base-dev libgl-dev fonts-dejavu-core fonts-dejavu-extra
  qt6-translations-l10n)
# The tests also run built with clang, its sanitizer runtimes included.
TEST_PACKAGES=(googletest libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev)
