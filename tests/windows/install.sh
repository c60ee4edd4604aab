#!/usr/bin/env bash
# The installer under Wine, in a prefix of the test's own: a silent install
# for the user, the installed program started from where the Start-menu
# entry points and closed with Alt+F4, a silent uninstall, and then nothing
# of it left: no file, no Start-menu entry, no entry in the installed programs.
#
#   install.sh WINE_RUN SETUP.exe VERSION PAGE_URL PREFIX_DIR
set -euo pipefail
wine_run=$1 setup=$2 version=$3 page_url=$4 prefix_dir=$5
rm -rf "$prefix_dir"
source "$(dirname "$0")/x_session.sh"
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Rates'

# Wine's own start-up first, so that the snapshot holds what it makes itself.
"$wine_run" cmd /c echo >/dev/null
users=$prefix_dir/prefix/drive_c/users
snapshot() { (cd "$users" && find . -path '*/Temp' -prune -o -print | LC_ALL=C sort); }
snapshot >"$work/before"

"$wine_run" "$setup" /S || fail "the silent install ended with $?"
install_dir=$(find "$users" -path '*/AppData/Local/Programs/Rates' -type d | head -n1)
[ -n "$install_dir" ] && [ -f "$install_dir/rates.exe" ] || fail "no rates.exe under AppData\\Local\\Programs\\Rates"
for file in uninstall.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll libstdc++-6.dll qt.conf README.txt \
  plugins/platforms/qwindows.dll translations/qtbase_ru.qm; do
  [ -f "$install_dir/$file" ] || fail "$file not installed"
done
shortcut=$(find "$users" -path '*/Start Menu/Programs/Rates.lnk' | head -n1)
[ -n "$shortcut" ] || fail "no Start-menu entry Rates.lnk"
entry=$("$wine_run" reg query "$key" 2>/dev/null | tr -d '\r') || fail "no entry in the installed programs ($key)"
for value in "DisplayName    REG_SZ    Rates" "DisplayVersion    REG_SZ    $version" \
  "Comments    REG_SZ    Rate page: $page_url" "QuietUninstallString    REG_SZ    "; do
  grep -qF -- "$value" <<<"$entry" || fail "the installed programs' entry lacks '$value':
$entry"
done
grep -qF "$page_url" "$install_dir/README.txt" || fail "README.txt does not name $page_url"

# The installed program, with the Windows platform from its own folder.
"$wine_run" "$install_dir/rates.exe" >"$work/program.out" 2>&1 &
program=$!
x_started $program
window=$(x_window)
[ -n "$window" ] || fail "the installed program showed no window: $(cat "$work/program.out")"
x_close "$window" "$program"

# The uninstaller runs from a copy of itself and returns at once; its folder
# goes when it is done.
"$wine_run" "$install_dir/uninstall.exe" /S || fail "the silent uninstall ended with $?"
for _ in $(seq 300); do [ -e "$install_dir" ] || break; sleep 0.1; done
[ -e "$install_dir" ] && fail "left after uninstalling: $(cd "$install_dir" && find . | head)"
"$wine_run" reg query "$key" >/dev/null 2>&1 && fail "the installed programs still list Rates"
snapshot >"$work/after"
if ! diff "$work/before" "$work/after" >"$work/diff"; then
  fail "files left in the profile after uninstalling:
$(cat "$work/diff")"
fi
echo "PASS: installed, started, closed and uninstalled; nothing left"
