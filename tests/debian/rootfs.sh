#!/usr/bin/env bash
# The Debian 12 root file system the booted-system test starts, made once by
# debootstrap from the mirror apt already uses and kept in
# ${RATES_CACHE_DIR:-/var/cache/rates-build}/rootfs-KEY, where KEY is a hash of
# what it holds: the suite, the package list and this script's version. The
# packages the built .debs depend on are included, so that the guest installs
# them with no network. Prints the folder's path.
#
#   tests/debian/rootfs.sh PACKAGE...
set -euo pipefail

# Raise when the way the folder is made changes (a new key, a new folder).
ROOTFS_VERSION=1
SUITE=bookworm

# The mirror of SUITE in apt's own sources (one-line or deb822 format); SUITE
# "*": of any main suite (not -security, -updates, -backports) of a Debian archive.
mirror() {
  local file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    awk -v suite="$SUITE" '$1 == "deb" { for (i = 2; i < NF; i++) if ($i !~ /^\[/) {
      if ($(i + 1) == suite || (suite == "*" && $(i + 1) !~ /-/ && $i ~ /\/debian\/?$/)) { print $i; exit } break } }' "$file"
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    # One stanza at a time: its URIs when its Suites name SUITE.
    awk -v suite="$SUITE" 'BEGIN { RS = ""; FS = "\n" } {
      uris = ""; found = 0
      for (i = 1; i <= NF; i++) {
        if ($i ~ /^URIs:/) { sub(/^URIs:[ \t]*/, "", $i); split($i, u, /[ \t]+/); uris = u[1] }
        if ($i ~ /^Suites:/) { n = split($i, s, /[ \t]+/); for (j = 2; j <= n; j++) if (s[j] == suite || (suite == "*" && s[j] !~ /-/)) found = 1 }
      }
      if (found && uris != "" && (suite != "*" || uris ~ /\/debian\/?$/)) print uris }' "$file"
  done
}

packages=$(printf '%s\n' "$@" | LC_ALL=C sort -u | paste -sd, -)
key=$(printf 'suite %s\npackages %s\nversion %s\n' "$SUITE" "$packages" "$ROOTFS_VERSION" |
  sha256sum | cut -c1-16)
cache=${RATES_CACHE_DIR:-/var/cache/rates-build}
root=$cache/rootfs-$key
if [ -f "$root/.rates-rootfs" ]; then
  echo "$root"
  exit 0
fi

# The suite's own mirror, else the first Debian archive apt uses for another one.
url=$(mirror | head -n1)
if [ -z "$url" ]; then
  url=$(SUITE='*' mirror | head -n1)
fi
if [ -z "$url" ]; then
  echo "rootfs: no $SUITE mirror in apt's sources" >&2
  exit 1
fi
mkdir -p "$cache"
# Made beside its final name and renamed when complete: a run cut short leaves
# no folder that looks whole.
work=$(mktemp -d "$cache/rootfs-$key.tmp.XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "rootfs: debootstrap $SUITE from $url into $root (once)" >&2
debootstrap --variant=minbase --include="$packages" "$SUITE" "$work" "$url" >&2
# No package lists and no archives: the guest installs from files only.
rm -rf "$work"/var/cache/apt/archives/*.deb "$work"/var/lib/apt/lists/*_Packages
printf 'suite %s\npackages %s\nversion %s\n' "$SUITE" "$packages" "$ROOTFS_VERSION" \
  >"$work/.rates-rootfs"
chmod 0755 "$work"
# Another run may have made the same folder meanwhile: then that one serves.
if ! mv -T "$work" "$root" 2>/dev/null && [ ! -f "$root/.rates-rootfs" ]; then
  echo "rootfs: cannot move $work to $root" >&2
  exit 1
fi
echo "$root"
