#!/usr/bin/env bash
# The Debian packages, built and checked as a user gets them: the source
# package built with `dpkg-buildpackage -us -uc -b` from a copy of the tree
# (in build/debian, so that the tree stays clean), lintian on the .changes,
# then the two packages installed, upgraded, removed and purged on a booted
# Debian 12 (systemd-nspawn -b, loopback only) with the rate source stood in
# for by a loopback HTTPS server in the guest.
#
#   scripts/test-debian.sh
#
# One line per check; the last line is "N passed, N failed, N skipped". Where
# the machine cannot boot a container, the booted-system checks say so and
# count as skipped. The guest's root file system is cached (tests/debian/rootfs.sh).
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
source scripts/jobs.sh
bash scripts/ensure-packages.sh "${BUILD_PACKAGES[@]}" "${DEBIAN_PACKAGES[@]}" || exit 1

out=$PWD/build/debian
passed=0 failed=0 skipped=0
started=$SECONDS

ok() { echo "ok: $1"; passed=$((passed + 1)); }
bad() {
  echo "FAILED: $1"
  [ -z "${2:-}" ] || printf '%s\n' "$2" | sed 's/^/    /'
  failed=$((failed + 1))
}
finish() {
  echo "debian: $((SECONDS - started)) s"
  echo "$passed passed, $failed failed, $skipped skipped"
  ((failed == 0))
  exit
}
# check NAME COMMAND...: one check, its output shown when it fails. Run in
# this shell, not a subshell: a reboot changes the guest's leader process.
check() {
  local name=$1
  shift
  if "$@" >"$out/check.log" 2>&1; then ok "$name"; else bad "$name" "$(cat "$out/check.log")"; fi
}

# --- the packages ------------------------------------------------------------

echo "== debian: dpkg-buildpackage -us -uc -b"
rm -rf "$out/src" && mkdir -p "$out/src/rates"
git ls-files -co --exclude-standard -z | grep -zv '^build' |
  xargs -0 cp --parents -t "$out/src/rates"
version=$(dpkg-parsechangelog -l debian/changelog -S Version)
arch=$(dpkg --print-architecture)
changes=$out/src/rates_${version}_${arch}.changes
debs=("$out/src/rates_${version}_${arch}.deb" "$out/src/rates-page_${version}_${arch}.deb")
if (cd "$out/src/rates" && DEB_BUILD_OPTIONS="parallel=$CMAKE_BUILD_PARALLEL_LEVEL" \
  dpkg-buildpackage -us -uc -b) >"$out/build.log" 2>&1 && [ -f "${debs[0]}" ] && [ -f "${debs[1]}" ]; then
  ok "package: rates and rates-page built ($(basename "$changes"))"
else
  bad "package: dpkg-buildpackage failed ($out/build.log)" "$(tail -n 20 "$out/build.log")"
  finish
fi
check "desktop entry: desktop-file-validate" \
  desktop-file-validate "$out/src/rates/debian/rates/usr/share/applications/io.github.rates.Rates.desktop"
# Every tag up to the pedantic and experimental ones shown; errors and
# warnings fail. The overrides (debian/*.lintian-overrides, each with its
# reason) are listed on the line.
lintian --pedantic --display-info --display-experimental --fail-on error,warning \
  "$changes" >"$out/lintian.log" 2>&1
lintian_status=$?
lintian_run=$(grep -v '^running with root privileges' "$out/lintian.log")
# A second run names the overrides: with --show-overrides, --fail-on counts
# the overridden tags as well.
overridden=$(lintian --pedantic --display-info --display-experimental --show-overrides \
  "$changes" 2>/dev/null | sed -n 's/^O: [^:]*: \([^ ]*\).*/\1/p' | sort -u | paste -sd' ' -)
if ((lintian_status == 0)) && [ -z "$lintian_run" ]; then
  ok "lintian: no tag at all (pedantic, experimental); overridden: ${overridden:-none}"
elif ((lintian_status == 0)); then
  ok "lintian: no error, no warning; notes: $(echo "$lintian_run" | paste -sd';' -)"
else
  bad "lintian on $(basename "$changes")" "$lintian_run"
fi

# --- the booted system -------------------------------------------------------

echo "== debian: booted Debian 12 guest (systemd-nspawn -b, loopback only)"
# The guest-side checks below, counted as skipped where none can run.
guest_checks=18
cannot_boot() {
  echo "SKIPPED: booted-system test: $1"
  skipped=$((skipped + guest_checks))
  finish
}
if [ "$(id -u)" -ne 0 ]; then cannot_boot "needs root (systemd-nspawn, debootstrap)"; fi
for tool in systemd-nspawn debootstrap nsenter; do
  command -v "$tool" >/dev/null || cannot_boot "no $tool on this machine"
done
[ -d /sys/fs/cgroup ] || cannot_boot "no cgroup file system"

# The rootfs holds what the guest needs and what the packages depend on (the
# first of each set of alternatives): apt installs them with no network.
depends=$(for deb in "${debs[@]}"; do dpkg-deb -f "$deb" Depends Recommends; done |
  tr ',' '\n' | sed 's/|.*//; s/(.*)//; s/^Depends://; s/^Recommends://' | tr -d ' ' |
  grep -v '^rates' | grep -v '^$')
rootfs_started=$SECONDS
# shellcheck disable=SC2086
if ! rootfs=$(bash tests/debian/rootfs.sh "${GUEST_PACKAGES[@]}" $depends 2>"$out/rootfs.log"); then
  bad "rootfs: debootstrap failed ($out/rootfs.log)" "$(tail -n 20 "$out/rootfs.log")"
  finish
fi
echo "rootfs: $rootfs ($((SECONDS - rootfs_started)) s)"

# What the guest reads, bound read-only at /srv/rates-test: the packages, a
# newer version of each for the upgrade, the converter's refresh driver and
# the source's stand-in.
share=$out/share
rm -rf "$share" "$out/repack" && mkdir -p "$share/upgrade" "$out/repack"
cp "${debs[@]}" "$share/"
for deb in "${debs[@]}"; do
  dpkg-deb -R "$deb" "$out/repack/root"
  sed -i "s/^Version: .*/Version: ${version}+upgrade1/" "$out/repack/root/DEBIAN/control"
  dpkg-deb --root-owner-group -b "$out/repack/root" "$share/upgrade/" >/dev/null
  rm -rf "$out/repack/root"
done
# shellcheck disable=SC2046
if ! g++ -std=c++20 -shared -fPIC -O1 -Wall -Wextra -Werror -o "$share/refresh_driver.so" \
  tests/debian/refresh_driver.cpp $(pkg-config --cflags --libs Qt6Widgets) 2>"$out/driver.log"; then
  bad "refresh driver did not build" "$(cat "$out/driver.log")"
  finish
fi
# The stand-in takes its documents from the page rows, which read the sample
# and the contract beside them: the same files, in the same layout.
cp --parents -t "$share" tests/debian/source_stand_in.py tests/page/https_rows.py \
  tests/page/contract.py tests/page/sample_daily.xml contract/rate_page.h

guest=$out/guest
machine=rates-test-$$
nspawn_pid=
leader=
cleanup() {
  if [ -n "$nspawn_pid" ] && kill -0 "$nspawn_pid" 2>/dev/null; then
    kill "$nspawn_pid" 2>/dev/null
    wait "$nspawn_pid" 2>/dev/null
  fi
  rm -rf "$guest"
}
trap cleanup EXIT
rm -rf "$guest"
cp -a "$rootfs" "$guest"
: >"$out/guest-console.log"

# The source's name on loopback, the stand-in as a unit, and nothing that
# would go to the network on its own.
cat >"$guest/etc/hosts" <<'HOSTS'
127.0.0.1 localhost www.cbr.ru
::1 localhost ip6-localhost ip6-loopback
HOSTS
cat >"$guest/etc/systemd/system/rates-source.service" <<'UNIT'
[Unit]
Description=Loopback stand-in for the rate source (test)
[Service]
ExecStart=/usr/bin/python3 /srv/rates-test/tests/debian/source_stand_in.py /etc/rates-source/host.pem /etc/rates-source/host.key /etc/rates-source/mode
UNIT
for unit in apt-daily.timer apt-daily-upgrade.timer; do
  ln -sf /dev/null "$guest/etc/systemd/system/$unit"
done

# in_guest COMMAND...: run in the booted guest, as root there.
in_guest() {
  nsenter -t "$leader" -m -u -i -n -p -r -w -- /usr/bin/env -i \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive "$@"
}
g() { in_guest bash -c "$1"; }

# boot: starts the guest and waits until systemd has finished starting it;
# status 2 when the container did not start at all.
boot() {
  systemd-nspawn -q -b -D "$guest" -M "$machine" --private-network --register=no --keep-unit \
    --console=passive --bind-ro="$share:/srv/rates-test" >>"$out/guest-console.log" 2>&1 </dev/null &
  nspawn_pid=$!
  leader=
  local waited
  for waited in $(seq 1 300); do
    kill -0 "$nspawn_pid" 2>/dev/null || return 2
    leader=$(ps -o pid= --ppid "$nspawn_pid" | head -n1 | tr -d ' ')
    [ -n "$leader" ] && in_guest test -S /run/systemd/private 2>/dev/null && break
    sleep 0.1
  done
  [ -n "$leader" ] || return 2
  in_guest timeout 120 systemctl is-system-running --wait >/dev/null
  # "degraded" is for the checks to report; only a system that never came up fails here.
  [ "$(in_guest systemctl is-system-running)" != starting ]
}
# halt reboot|poweroff: the guest goes down, and nspawn ends with it.
halt() {
  in_guest systemctl "$1" >/dev/null 2>&1
  local waited
  for waited in $(seq 1 600); do
    kill -0 "$nspawn_pid" 2>/dev/null || break
    sleep 0.1
  done
  wait "$nspawn_pid" 2>/dev/null
  nspawn_pid=
}

boot_started=$SECONDS
boot
status=$?
if ((status == 2)); then
  cannot_boot "the machine cannot boot a container: $(tail -n 1 "$out/guest-console.log")"
elif ((status != 0)); then
  bad "guest did not finish booting" "$(tail -n 20 "$out/guest-console.log")"
  finish
fi
echo "guest booted ($((SECONDS - boot_started)) s)"

# The stand-in's CA made in the guest and trusted there.
if ! g 'set -e
  mkdir -p /etc/rates-source && cd /etc/rates-source
  ec="-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
  openssl req -x509 -new $ec -keyout ca.key -out ca.pem -days 2 -subj "/CN=rates test CA" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign
  openssl req -new $ec -keyout host.key -out host.csr -subj /CN=www.cbr.ru
  printf "subjectAltName=DNS:www.cbr.ru\nextendedKeyUsage=serverAuth\n" >host.ext
  openssl x509 -req -in host.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
    -extfile host.ext -out host.pem
  cp ca.pem /usr/local/share/ca-certificates/rates-test-ca.crt
  update-ca-certificates
  echo good >mode
  systemctl start rates-source.service
  for i in $(seq 50); do curl -sf -o /dev/null https://www.cbr.ru/scripts/XML_daily.asp && exit 0; sleep 0.1; done
  exit 1' >"$out/source.log" 2>&1; then
  bad "the source's stand-in did not start in the guest" "$(tail -n 20 "$out/source.log")"
  finish
fi

# --- checks in the guest -----------------------------------------------------

page_url=http://127.0.0.1:7820/
# The page's figures as rates-page writes them from the stand-in's document.
usd_figure='<b> USD </b>92.5012<'

install_debs() { g "apt-get install -y $1 2>&1"; }
# Waits up to $1 s for the served page to carry the figures.
page_within() {
  g "for i in \$(seq $(($1 * 10))); do
       curl -s $page_url | grep -qF '$usd_figure' && exit 0; sleep 0.1; done
     echo 'the page:'; curl -si $page_url; journalctl -u rates-page.service --no-pager | tail -n 5
     exit 1"
}
no_degraded() {
  local state
  state=$(in_guest systemctl is-system-running)
  [ "$state" = running ] || { echo "system $state:"; in_guest systemctl --failed --no-pager; return 1; }
}

installed=$SECONDS
install_log=$(install_debs "/srv/rates-test/rates_${version}_${arch}.deb /srv/rates-test/rates-page_${version}_${arch}.deb")
install_status=$?
if ((install_status == 0)); then
  ok "install: apt installs both packages with no network"
else
  bad "install: apt failed" "$install_log"
  finish
fi

check "page right after installing (no wait for the timer)" page_within 30
echo "    page served $((SECONDS - installed)) s after apt began"

default_site_notice() {
  local lines
  lines=$(grep -c "^rates-page: nginx's own default site" <<<"$install_log")
  [ "$lines" -eq 1 ] || { echo "$lines notice lines in:"; echo "$install_log"; return 1; }
}
check "install says in one line that nginx's default site serves port 80" default_site_notice

unit_hardened() {
  g 'set -e
    props=$(systemctl show rates-page.service -p User -p Group -p ProtectSystem -p PrivateUsers \
      -p NoNewPrivileges -p CapabilityBoundingSet -p StateDirectory)
    echo "$props"
    grep -qx User=rates-page <<<"$props"
    grep -qx ProtectSystem=strict <<<"$props"
    grep -qx NoNewPrivileges=yes <<<"$props"
    grep -qx CapabilityBoundingSet= <<<"$props"
    getent passwd rates-page | grep -q ":/nonexistent:/usr/sbin/nologin$"
    [ "$(stat -c "%U %a" /var/lib/rates-page)" = "rates-page 755" ]
    [ "$(stat -c "%U %a" /var/lib/rates-page/index.html)" = "rates-page 644" ]
    level=$(systemd-analyze security rates-page.service --no-pager |
      sed -n "s/.*Overall exposure level for rates-page.service: \([0-9.]*\).*/\1/p")
    echo "exposure $level"
    awk -v l="$level" "BEGIN { exit !(l != \"\" && l <= 2.5) }"'
}
exposure=$(g 'systemd-analyze security rates-page.service --no-pager | grep -o "Overall.*"')
check "service: its own user, hardened, $exposure" unit_hardened

timer_scheduled() {
  g 'set -e
    systemctl is-enabled rates-page.timer
    systemctl is-active rates-page.timer
    next=$(systemctl show rates-page.timer -p NextElapseUSecRealtime --value)
    echo "next: $next"
    [ -n "$next" ]
    systemctl show rates-page.timer -p Persistent --value | grep -qx yes'
}
check "timer: enabled, active, next run scheduled, catches up (Persistent)" timer_scheduled

nginx_answers() {
  g 'set -e
    head=$(curl -s -D - -o /tmp/page http://127.0.0.1:7820/)
    echo "$head"
    grep -q "^HTTP/1.1 200" <<<"$head"
    grep -qi "^Cache-Control: no-cache" <<<"$head"
    cmp /tmp/page /var/lib/rates-page/index.html
    for path in /x /index.html.tmp /not-fetched.html; do
      code=$(curl -s -o /dev/null -w "%{http_code}" "http://127.0.0.1:7820$path")
      echo "$path: $code"; [ "$code" = 404 ]
    done
    ! curl -s -o /dev/null "http://[::1]:7820/"'
}
check "nginx: the page on 127.0.0.1 with Cache-Control, 404 to the rest, not on [::1]" nginx_answers

converter_refresh() {
  g 'out=$(QT_QPA_PLATFORM=offscreen LD_PRELOAD=/srv/rates-test/refresh_driver.so \
       XDG_RUNTIME_DIR=/tmp timeout 60 /usr/bin/rates 2>/dev/null)
     status=$?
     echo "$out"
     [ $status -eq 0 ] && grep -q "92[.,]5012" <<<"$out" && grep -q "100[.,]25" <<<"$out"'
}
check "the installed converter's Курсы reads the served figures (offscreen)" converter_refresh

# refused MODE STATUS TEXT: one run against the stand-in in MODE (stopped for
# "unreachable"), refused with STATUS and one journal line starting with TEXT.
refused() {
  g "set -e
    before=\$(sha256sum /var/lib/rates-page/index.html)
    cursor=\$(journalctl -u rates-page.service -n 0 --show-cursor --no-pager | sed -n 's/^-- cursor: //p')
    if [ $1 = unreachable ]; then systemctl stop rates-source.service; else echo $1 >/etc/rates-source/mode; fi
    systemctl start rates-page.service || { echo 'start failed'; exit 1; }
    systemctl start rates-source.service; echo good >/etc/rates-source/mode
    lines=\$(journalctl -u rates-page.service --after-cursor=\"\$cursor\" -o cat --no-pager |
      grep '^rates-page: ' || true)
    echo \"\$lines\"
    [ \$(grep -c . <<<\"\$lines\") -eq 1 ] && grep -q '^rates-page: $3' <<<\"\$lines\"
    [ \"\$(systemctl show rates-page.service -p ExecMainStatus --value)\" = $2 ]
    ! systemctl --quiet is-failed rates-page.service
    [ \"\$(sha256sum /var/lib/rates-page/index.html)\" = \"\$before\" ]
    curl -s $page_url | grep -qF '$usd_figure'" && no_degraded
}
check "refused: protection page (30), page kept, one line, not degraded" \
  refused protection 30 "not the daily document"
check "refused: 403 (20), page kept, one line, not degraded" refused forbidden 20 "the source answered"
check "refused: source unreachable (10), page kept, one line, not degraded" \
  refused unreachable 10 "cannot reach the source"

# A run that cannot do its work at all still fails the unit, loudly: a bad
# command line (2), a program that cannot start (203, EXEC).
fails_loudly() {
  g 'mkdir -p /run/systemd/system/rates-page.service.d
    for exec in "/usr/bin/rates-page --no-such-option" /usr/bin/rates-page-missing; do
      printf "[Service]\nExecStart=\nExecStart=%s\n" "$exec" \
        >/run/systemd/system/rates-page.service.d/broken.conf
      systemctl daemon-reload
      systemctl start rates-page.service 2>/dev/null && { echo "$exec: start succeeded"; exit 1; }
      failed=$(systemctl is-failed rates-page.service)
      echo "$exec: unit $failed, status $(systemctl show rates-page.service -p ExecMainStatus --value)"
      systemctl reset-failed rates-page.service
      [ "$failed" = failed ] || exit 1
    done
    rm -r /run/systemd/system/rates-page.service.d
    systemctl daemon-reload' && no_degraded
}
check "a run that cannot work (usage 2, no program 203) fails the unit; reset afterwards" fails_loudly

rebooted() {
  local before
  before=$(g 'sha256sum /var/lib/rates-page/index.html')
  halt reboot
  boot || { echo "no boot after reboot"; return 1; }
  page_within 10 || return 1
  [ "$(g 'sha256sum /var/lib/rates-page/index.html')" = "$before" ] || { echo "page changed"; return 1; }
  g 'systemctl start rates-source.service; systemctl is-active rates-page.timer nginx.service' &&
    no_degraded
}
check "reboot: the page still served, timer and nginx up" rebooted

upgrade_keeps_choices() {
  g 'set -e
    rm /etc/nginx/sites-enabled/rates-page
    systemctl reload nginx
    systemctl disable --now rates-page.timer'
  install_debs "/srv/rates-test/upgrade/rates_${version}+upgrade1_${arch}.deb /srv/rates-test/upgrade/rates-page_${version}+upgrade1_${arch}.deb" >"$out/upgrade.log" || {
    cat "$out/upgrade.log"
    return 1
  }
  if grep -q "^rates-page: nginx's own default site" "$out/upgrade.log"; then
    echo "the default site's notice again on an upgrade:"; cat "$out/upgrade.log"; return 1
  fi
  g 'set -e
    dpkg-query -W -f "\${Version}\n" rates-page | grep -q "+upgrade1$"
    [ ! -e /etc/nginx/sites-enabled/rates-page ] || { echo "site enabled again"; exit 1; }
    state=$(systemctl is-enabled rates-page.timer || true)
    echo "timer: $state"; [ "$state" = disabled ]
    ! systemctl --quiet is-active rates-page.timer
    systemctl --quiet is-active nginx'
}
check "upgrade keeps a disabled site and timer disabled, and no default-site notice again" upgrade_keeps_choices

ipv6_off() {
  g 'set -e
    ln -s ../sites-available/rates-page /etc/nginx/sites-enabled/rates-page
    echo 1 >/proc/sys/net/ipv6/conf/all/disable_ipv6
    echo 1 >/proc/sys/net/ipv6/conf/lo/disable_ipv6
    trap "echo 0 >/proc/sys/net/ipv6/conf/all/disable_ipv6; echo 0 >/proc/sys/net/ipv6/conf/lo/disable_ipv6" EXIT
    systemctl restart nginx || { journalctl -u nginx -n 5 --no-pager; exit 1; }
    curl -sf http://127.0.0.1:7820/ | grep -qF "'"$usd_figure"'"'
}
check "IPv6 off: nginx starts and serves the page" ipv6_off

removed() {
  g 'apt-get remove -y rates rates-page 2>&1' >"$out/remove.log" || { cat "$out/remove.log"; return 1; }
  g 'set -e
    [ ! -e /etc/nginx/sites-enabled/rates-page ]
    [ ! -e /lib/systemd/system/rates-page.timer ] && [ ! -e /usr/bin/rates-page ]
    ! systemctl --quiet is-active rates-page.timer
    systemctl --quiet is-active nginx
    code=$(curl -s -o /dev/null -w "%{http_code}" http://127.0.0.1/)
    echo "other site: $code"; [ "$code" = 200 ]
    ! curl -s -o /dev/null http://127.0.0.1:7820/' && no_degraded
}
check "remove: ours gone, nginx still serves its other sites" removed

purged() {
  # rates has no conffiles: removing it left nothing to purge, and apt
  # without package lists no longer knows its name.
  g 'apt-get purge -y rates-page 2>&1' >"$out/purge.log" || { cat "$out/purge.log"; return 1; }
  g 'set -e
    left=$(ls -d /var/lib/rates-page /etc/nginx/sites-*/rates-page /lib/systemd/system/rates-page.* \
      /etc/systemd/system/*/rates-page.* /var/lib/systemd/timers/*rates-page* \
      /var/lib/systemd/deb-systemd-helper-*/*rates-page* \
      /var/lib/systemd/deb-systemd-helper-enabled/*/rates-page* /usr/share/rates-page \
      /usr/share/doc/rates /usr/share/doc/rates-page 2>/dev/null || true)
    [ -z "$left" ] || { echo "left: $left"; exit 1; }
    for package in rates rates-page; do
      ! dpkg-query -W -f "\${Status}\n" $package 2>/dev/null | grep -q "ok" ||
        { echo "$package still known to dpkg"; exit 1; }
    done
    getent passwd rates-page >/dev/null || { echo "no system user"; exit 1; }
    systemctl --quiet is-active nginx
    [ "$(curl -s -o /dev/null -w "%{http_code}" http://127.0.0.1/)" = 200 ]' && no_degraded
}
check "purge: nothing of ours but the system user, nginx still serves its other sites" purged

reinstalled() {
  local log
  log=$(install_debs "/srv/rates-test/rates_${version}_${arch}.deb /srv/rates-test/rates-page_${version}_${arch}.deb") ||
    { echo "$log"; return 1; }
  page_within 30 || return 1
  g 'set -e
    [ -L /etc/nginx/sites-enabled/rates-page ]
    systemctl is-enabled rates-page.timer; systemctl is-active rates-page.timer' && no_degraded
}
check "reinstall after purge: the page at once, site and timer enabled" reinstalled

# Another web server holds port 80, which nginx's default site asks for.
port_80_taken() {
  local log lines
  g 'systemctl stop nginx
    systemd-run --unit=port-80 python3 -c "import socket, time
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind((\"0.0.0.0\", 80)); s.listen(); time.sleep(600)"
    sleep 0.5' >/dev/null 2>&1
  log=$(install_debs "--reinstall /srv/rates-test/rates-page_${version}_${arch}.deb")
  g 'systemctl stop port-80; systemctl reset-failed nginx port-80 2>/dev/null; systemctl start nginx' ||
    { echo "nginx did not start once port 80 was free"; return 1; }
  lines=$(grep -c "^rates-page: nginx is not running, so the page is not served; nginx's own default site asks for port 80" <<<"$log")
  [ "$lines" -eq 1 ] || { echo "$lines notice lines in:"; echo "$log"; return 1; }
  page_within 10 && no_degraded
}
check "port 80 taken: install says in one line that nginx is down and why" port_80_taken

halt poweroff
echo "guest: $((SECONDS - boot_started)) s from first boot to power-off"
finish
