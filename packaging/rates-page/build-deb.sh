#!/usr/bin/env bash
# Packs the rates-page binary of a Release build folder into
# BUILD/rates-page_VERSION_ARCH.deb with its units, sysusers entry, nginx site
# and manual page, and checks it with lintian. Called by packaging/build-deb.sh
# after the build; stdout holds only the path of the package.
# Usage: packaging/rates-page/build-deb.sh BUILD_FOLDER
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
exec 3>&1 1>&2

maintainer=$(grep -v '^#' "$here/../maintainer")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
stage="$build/rates-page-deb"
root="$stage/root"
rm -rf "$stage"
mkdir -p "$root/DEBIAN"

# Files as Debian installs them: binaries stripped, documentation compressed
# with no name or time in the gzip header, everything owned by root.
install -D -m 0755 "$build/rates-page/rates-page" "$root/usr/bin/rates-page"
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$root/usr/bin/rates-page"
install -D -m 0644 "$here/rates-page.service" "$root/lib/systemd/system/rates-page.service"
install -D -m 0644 "$here/rates-page.timer" "$root/lib/systemd/system/rates-page.timer"
install -D -m 0644 "$here/sysusers.conf" "$root/usr/lib/sysusers.d/rates-page.conf"
install -D -m 0644 "$here/nginx-site" "$root/etc/nginx/sites-available/rates-page"
doc="$root/usr/share/doc/rates-page"
install -D -m 0644 "$here/../copyright" "$doc/copyright"
gzip -9nc "$here/changelog" >"$doc/changelog.gz"
gzip -9nc "$here/../../rates-page/README.md" >"$doc/README.md.gz"
mkdir -p "$root/usr/share/man/man1"
gzip -9nc "$here/rates-page.1" >"$root/usr/share/man/man1/rates-page.1.gz"
chmod 0644 "$doc"/*.gz "$root/usr/share/man/man1/rates-page.1.gz"

for script in postinst prerm postrm; do
  install -m 0755 "$here/$script" "$root/DEBIAN/$script"
done
echo /etc/nginx/sites-available/rates-page >"$root/DEBIAN/conffiles"

# The libraries' packages (libcurl, libxml2, the C++ runtime) from the binary;
# dpkg-shlibdeps wants a debian/control to stand in.
mkdir -p "$stage/shlibs/debian"
touch "$stage/shlibs/debian/control"
shlibs=$(cd "$stage/shlibs" && dpkg-shlibdeps -O "$root/usr/bin/rates-page" |
  sed -n 's/^shlibs:Depends=//p')
size=$(du -k -s --exclude=DEBIAN "$root" | cut -f1)
cat >"$root/DEBIAN/control" <<CONTROL
Package: rates-page
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $size
Depends: $shlibs, ca-certificates, nginx-light | nginx
Section: web
Priority: optional
Description: Bank of Russia daily rates as the Rates converter's page
 rates-page fetches the Bank of Russia's official daily document over
 HTTPS, checks it and writes the rate page that the Rates converter reads:
 rubles per US dollar and per euro, and the official date.
 .
 A systemd timer runs it at boot and hourly as an unprivileged user, and
 nginx serves the page on localhost port 7820. A refusal (a protection
 page, an error status, a malformed or stale document) leaves the last
 good page as it was.
CONTROL
(cd "$root" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | LC_ALL=C sort -z |
  xargs -0 md5sum >DEBIAN/md5sums)
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/conffiles" "$root/DEBIAN/md5sums"

deb="$build/rates-page_${version}_${arch}.deb"
rm -f "$build"/rates-page_*.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
lintian --fail-on error,warning "$deb"
echo "$deb" >&3
