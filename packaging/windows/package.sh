#!/usr/bin/env bash
# Makes what a Windows user installs from one built rates.exe: the portable
# folder (the program, the Qt DLLs and plugins it loads, the MinGW runtime,
# Qt's translations), zipped, and the per-user NSIS installer of the same
# files. Run by the build's windows_package target (packaging/build-windows.sh).
#
#   package.sh EXE ICON QT_PREFIX DLL_DIRS VERSION PAGE_URL OUT_DIR
#
# DLL_DIRS: ';'-separated folders of the MinGW runtime DLLs.
set -euo pipefail
exe=$1 icon=$2 qt=$3 dll_dirs=$4 version=$5 page_url=$6 out=$7
here=$(cd "$(dirname "$0")" && pwd)
objdump=x86_64-w64-mingw32-objdump
strip=x86_64-w64-mingw32-strip
translations=/usr/share/qt6/translations

stage=$out/stage/Rates
rm -rf "$out/stage"
mkdir -p "$stage/plugins/platforms" "$stage/plugins/styles" "$stage/translations"

# Copied without their debugging sections: what a user runs needs none.
put() { "$strip" --strip-unneeded -o "$2" "$1"; }
put "$exe" "$stage/rates.exe"
# The Windows platform and its native look; the icon needs no image plugin
# (PNG is built into Qt's GUI library).
put "$qt/plugins/platforms/qwindows.dll" "$stage/plugins/platforms/qwindows.dll"
put "$qt/plugins/styles/qwindowsvistastyle.dll" "$stage/plugins/styles/qwindowsvistastyle.dll"

# Every DLL these load that is found in Qt's or MinGW's folders, followed to
# the end; the rest are Windows' own.
IFS=';' read -r -a search <<<"$qt/bin;$dll_dirs"
declare -A seen=()
queue=("$stage/rates.exe" "$stage/plugins/platforms/qwindows.dll"
  "$stage/plugins/styles/qwindowsvistastyle.dll")
while ((${#queue[@]})); do
  file=${queue[0]}
  queue=("${queue[@]:1}")
  while read -r name; do
    key=${name,,}
    [ -n "${seen[$key]:-}" ] && continue
    seen[$key]=1
    for dir in "${search[@]}"; do
      if [ -f "$dir/$name" ]; then
        put "$dir/$name" "$stage/$name"
        queue+=("$stage/$name")
        break
      fi
    done
  done < <("$objdump" -p "$file" | sed -n 's/^\s*DLL Name: //p')
done
for dll in Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll libstdc++-6.dll libwinpthread-1.dll; do
  [ -f "$stage/$dll" ] || {
    echo "package.sh: $dll not found for $exe" >&2
    exit 1
  }
done

# Qt's own texts (the fields' context menu, the box's buttons) in the user's
# language, from Debian's qt6-translations-l10n; found through qt.conf.
if ! ls "$translations"/qtbase_*.qm >/dev/null 2>&1; then
  echo "package.sh: no Qt translations in $translations (install qt6-translations-l10n)" >&2
  exit 1
fi
cp "$translations"/qtbase_*.qm "$stage/translations/"
printf '[Paths]\r\nPrefix=.\r\nPlugins=plugins\r\nTranslations=translations\r\n' >"$stage/qt.conf"

# What the user reads first, in the zip and beside the installed program.
sed -e "s|@VERSION@|$version|g" -e "s|@PAGE_URL@|$page_url|g" "$here/README.txt.in" |
  sed 's/$/\r/' >"$stage/README.txt"

zip_file=$out/rates-$version-windows-x64.zip
rm -f "$zip_file"
(cd "$out/stage" && find Rates -type f | LC_ALL=C sort | zip -q -9 -X "$zip_file" -@)

# The installer's file list: each file installed, and deleted again by the
# uninstaller, which removes nothing else.
files=$out/files.nsh
{
  echo '!macro InstallFiles'
  (cd "$stage" && find . -type f | LC_ALL=C sort) | while read -r path; do
    path=${path#./}
    dir=$(dirname "$path")
    if [ "$dir" = . ]; then
      printf '  SetOutPath "$INSTDIR"\n'
    else
      printf '  SetOutPath "$INSTDIR\\%s"\n' "${dir//\//\\}"
    fi
    printf '  File "%s"\n' "$stage/$path"
  done
  printf '  SetOutPath "$INSTDIR"\n'
  echo '!macroend'
  echo '!macro UninstallFiles'
  (cd "$stage" && find . -type f | LC_ALL=C sort) | while read -r path; do
    path=${path#./}
    printf '  Delete "$INSTDIR\\%s"\n' "${path//\//\\}"
  done
  # Folders deepest first, each only if empty.
  (cd "$stage" && find . -mindepth 1 -type d | LC_ALL=C sort -r) | while read -r dir; do
    dir=${dir#./}
    printf '  RMDir "$INSTDIR\\%s"\n' "${dir//\//\\}"
  done
  echo '!macroend'
} >"$files"

size_kb=$(du -sk "$stage" | cut -f1)
setup=$out/rates-$version-setup.exe
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DPAGE_URL="$page_url" -DSTAGE="$stage" \
  -DFILES="$files" -DICON="$icon" -DOUTFILE="$setup" -DSIZE_KB="$size_kb" "$here/rates.nsi" >&2
echo "$setup"
echo "$zip_file"
