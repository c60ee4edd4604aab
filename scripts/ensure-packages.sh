#!/usr/bin/env bash
# Installs the Debian packages named as arguments when any is missing.
set -euo pipefail

missing=()
for pkg in "$@"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done
((${#missing[@]})) || exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi

# A package's own start of its service (nginx's on port 80) is refused while
# we install: the tests start the servers they need themselves. The policy
# file is ours only where none was there; it carries a mark, so that one left
# by a run that was killed outright is known and removed by the next.
policy=/usr/sbin/policy-rc.d
mark="# rates: ensure-packages.sh, while it installs"
ours=0
remove_policy() {
  if ((ours)) || { [ -f "$policy" ] && grep -qxF "$mark" "$policy"; }; then
    rm -f "$policy"
  fi
  rm -f "$policy.tmp.$$"
  ours=0
}
remove_policy
if [ ! -e "$policy" ]; then
  trap remove_policy EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  printf '#!/bin/sh\n%s\nexit 101\n' "$mark" >"$policy.tmp.$$"
  chmod 0755 "$policy.tmp.$$"
  mv "$policy.tmp.$$" "$policy"
  ours=1
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
