#!/usr/bin/env bash
# The whole chain on this machine alone, as the packages set it up but without
# the internet: in a temporary folder, a loopback HTTPS source serving the
# sample daily document (tests/page/sample_daily.xml) with a CA made for the
# run, rates-page fetching it, nginx serving the page from the packaged site
# on a free loopback port (without root), and the converter built for that
# page. Closing the window, Ctrl+C or closing the terminal stops everything
# and removes the folder.
#
#   scripts/try-page.sh
#
# RATES_PAGE_PROGRAM: an already built rates-page instead of building one.
# RATES_TRY_CONVERTER: a command run instead of the window, with the page's
#   address as its last argument (how the script's own test drives it).
# With both set nothing is built or installed.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
source scripts/jobs.sh

page_program=${RATES_PAGE_PROGRAM:-}
converter_command=${RATES_TRY_CONVERTER:-}
if [ -z "$page_program" ] || [ -z "$converter_command" ]; then
  bash scripts/ensure-packages.sh "${BUILD_PACKAGES[@]}" "${TRY_PAGE_PACKAGES[@]}"
fi
nginx=$(PATH=$PATH:/usr/sbin:/sbin command -v nginx || true)
for tool in python3 openssl "$nginx"; do
  if [ -z "$tool" ] || ! command -v "$tool" >/dev/null; then
    echo "try-page: ${tool:-nginx} not found (packages: ${TRY_PAGE_PACKAGES[*]})" >&2
    exit 1
  fi
done
# Nothing of this run may leave the machine, not even through a proxy.
unset http_proxy https_proxy all_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY

build=build/try-page
steps=6
step=0
say() {
  step=$((step + 1))
  echo "== [$step/$steps] $*"
}

work=$(mktemp -d "${TMPDIR:-/tmp}/rates-try-page.XXXXXX")
# nginx may run as another user (below); it reads the page through here.
chmod 0755 "$work"
mkdir "$work/source" "$work/pages" "$work/nginx"
nginx_pid= converter_pid=

# Stops a child: TERM, a few seconds, then KILL.
stop() {
  local pid=$1 _
  [ -n "$pid" ] || return 0
  kill -TERM "$pid" 2>/dev/null || return 0
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
cleanup() {
  local status=$?
  trap - EXIT INT TERM HUP
  stop "$converter_pid"
  stop "$nginx_pid"
  # The source ends when its stdin, our pipe, closes; stopped here all the same.
  stop "${SOURCE_PID:-}"
  rm -rf "$work"
  echo "== stopped: the converter, nginx and the source; $work removed"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# A port free on both loopbacks, as nginx binds it: $1 where it is free (the
# port the last run's build was made for, so that it need not be rebuilt),
# else one the system picks.
free_port() {
  python3 - "$@" <<'PY'
import socket, sys

def free(port):
    families = [(socket.AF_INET, "127.0.0.1")]
    try:
        with socket.socket(socket.AF_INET6) as probe:
            probe.bind(("::1", 0))
        families.append((socket.AF_INET6, "::1"))
    except OSError:
        pass
    probes = []
    try:
        for family, host in families:
            probe = socket.socket(family)
            probes.append(probe)
            probe.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            probe.bind((host, port))
            port = probe.getsockname()[1]
        return port
    except OSError:
        return None
    finally:
        for probe in probes:
            probe.close()

wanted = int(sys.argv[1]) if len(sys.argv) > 1 and sys.argv[1] else 0
port = (wanted and free(wanted)) or next(p for p in iter(lambda: free(0), None) if p)
print(port)
PY
}

listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# A whole answer to GET / from the page's nginx, head included.
fetch_page() {
  (
    exec 3<>"/dev/tcp/127.0.0.1/$1"
    printf 'GET / HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n' >&3
    timeout 10 cat <&3
  )
}

echo "Trying the rate page offline in $work"

say "nginx: the packaged site (packaging/rates-page/nginx-site) on a free loopback port"
last_url=$(sed -n 's/^RATES_PAGE_URL:STRING=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
last_port=$(sed -n 's|^http://127\.0\.0\.1:\([0-9]*\)/$|\1|p' <<<"$last_url")
run_as=()
if [ "$(id -u)" -eq 0 ]; then
  # As the web server's workers run: not as root.
  run_as=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
fi
for attempt in 1 2 3; do
  port=$(free_port "$last_port")
  python3 tests/page/nginx_test_config.py packaging/rates-page/nginx-site "$work/pages" \
    "$port" "$work/nginx" >/dev/null
  if ((${#run_as[@]})); then
    chown -R nobody "$work/nginx"
    if ! "${run_as[@]}" test -w "$work/nginx"; then
      echo "try-page: nginx, as nobody, cannot reach $work; choose another TMPDIR" >&2
      exit 1
    fi
  fi
  "${run_as[@]}" "$nginx" -p "$work/nginx" -e "$work/nginx/error.log" \
    -c "$work/nginx/nginx.conf" </dev/null 2>>"$work/nginx/stderr.log" &
  nginx_pid=$!
  for _ in $(seq 100); do
    listening "$port" && break
    kill -0 "$nginx_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$nginx_pid" 2>/dev/null && listening "$port"; then break; fi
  # The port was taken between the probe and nginx's bind: another one.
  stop "$nginx_pid"
  nginx_pid=
  last_port=
done
if [ -z "$nginx_pid" ]; then
  echo "try-page: nginx did not start:" >&2
  cat "$work/nginx/error.log" "$work/nginx/stderr.log" >&2 2>/dev/null || true
  exit 1
fi
url="http://127.0.0.1:$port/"
echo "   nginx serves $work/pages at $url (pid $nginx_pid)"

say "build: rates-page, and the converter for the page $url"
targets=()
[ -n "$page_program" ] || targets+=(rates-page)
[ -n "$converter_command" ] || targets+=(rates)
if ((${#targets[@]})); then
  echo "   cmake -DRATES_PAGE_URL=$url in $build: ${targets[*]}"
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DRATES_BUILD_TESTS=OFF \
    -DRATES_PAGE_URL="$url" >/dev/null
  cmake --build "$build" --target "${targets[@]}"
else
  echo "   nothing to build: rates-page is $page_program, the window is $converter_command"
fi
page_program=${page_program:-$build/rates-page/rates-page}

say "source: a loopback HTTPS server with the sample daily document, its CA made now"
coproc SOURCE { exec python3 tests/page/end_to_end_source.py "$work/source" 2>"$work/source.log"; }
if ! read -r -t 60 source_port <&"${SOURCE[0]}"; then
  echo "try-page: the source did not start:" >&2
  cat "$work/source.log" >&2
  exit 1
fi
source_url="https://127.0.0.1:$source_port/scripts/XML_daily.asp"
echo "   $source_url serves tests/page/sample_daily.xml; CA $work/source/ca.pem"

say "rates-page: the document to the page, trusting only that CA"
echo "   rates-page --source $source_url --output $work/pages/index.html --ca-file $work/source/ca.pem"
"$page_program" --source "$source_url" --output "$work/pages/index.html" \
  --ca-file "$work/source/ca.pem" | sed 's/^/   /'

say "the page, as nginx serves it at $url"
answer=$(fetch_page "$port" | tr -d '\r')
figure() { sed -n "s|.*<b> $1 </b>\([^<]*\)<.*|\1|p" <<<"$answer" | head -n1; }
usd=$(figure USD) eur=$(figure EUR) date=$(figure DATE)
if ! grep -q '^HTTP/1.1 200 ' <<<"$answer" || [ -z "$usd" ] || [ -z "$eur" ]; then
  echo "try-page: nginx did not serve the page:" >&2
  printf '%s\n' "$answer" >&2
  exit 1
fi
echo "   $(head -n1 <<<"$answer"): USD $usd, EUR $eur, official date $date"

say "the converter, built for $url"
# What the window shows, in the user's decimal separator.
point=$(locale decimal_point 2>/dev/null || echo .)
shown() { python3 -c 'import decimal, sys
value = decimal.Decimal(sys.argv[1]) * int(sys.argv[2])
print(format(value.normalize(), "f").replace(".", sys.argv[3]))' "$@"; }
cat <<TEXT
   Press "Курсы": the labels turn from "USD: 30" and "EUR: 40" into
   "USD: $(shown "$usd" 1 "$point")" and "EUR: $(shown "$eur" 1 "$point")"; hovering over them names the official date
   $date and the host 127.0.0.1. Then type 100 beside "USD / EUR" and press
   "Перевод": "$(shown "$usd" 100 "$point")p" and "$(shown "$eur" 100 "$point")p".
   Close the window, or press Ctrl+C here, to stop everything.
TEXT
if [ -n "$converter_command" ]; then
  # Word splitting on purpose: a command and its arguments.
  # shellcheck disable=SC2086
  $converter_command "$url" &
else
  "$build/app/rates" &
fi
converter_pid=$!
status=0
wait "$converter_pid" || status=$?
converter_pid=
exit "$status"
