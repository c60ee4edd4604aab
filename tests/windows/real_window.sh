#!/usr/bin/env bash
# The window under Wine's own window system, on Xvfb with openbox: started
# against a rate page on loopback, driven from the X server (xdotool) as a
# user would: an amount typed, "Перевод", "Курсы", "Перевод" again, then
# Alt+F4. The decimal separator is a comma from Windows' regional settings,
# as the rate page needs. Ends with a screenshot of the window.
#
#   real_window.sh WINE_RUN PAGE_ENTRY PREFIX_DIR SHOT.png
set -euo pipefail
wine_run=$1 entry=$2 prefix_dir=$3 shot=$4
source "$(dirname "$0")/x_session.sh"

# The page, on 127.0.0.1 and a port the system picks.
python3 -u - >"$work/server.out" 2>"$work/server.err" <<'PY' &
import http.server
page = (b"<html><body><b> USD </b>91.2345</td><b> EUR </b>99.8765</td>"
        b"<b> DATE </b>03.01.2027</td></body></html>")
class Page(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(page)))
        self.end_headers()
        self.wfile.write(page)
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Page)
print(server.server_address[1], flush=True)
server.serve_forever()
PY
x_started $!
for _ in $(seq 100); do [ -s "$work/server.out" ] && break; sleep 0.1; done
port=$(head -n1 "$work/server.out")
[ -n "$port" ] || {
  echo "FAIL: the page server did not start: $(cat "$work/server.err")" >&2
  exit 1
}

# A comma, as in Russian regional settings; read when the program starts.
"$wine_run" reg add 'HKCU\Control Panel\International' /v sDecimal /t REG_SZ /d , /f >/dev/null
"$wine_run" "$entry" "http://127.0.0.1:$port/" >"$work/state" 2>"$work/stderr" &
program=$!
x_started $program
window=$(x_window)
[ -n "$window" ] || {
  echo "FAIL: no window Form1 within a minute: $(cat "$work/stderr")" >&2
  exit 1
}
xdotool windowactivate --sync "$window"
x_wait_line "$work/state" 'label1 \[USD: 30\] label2 \[EUR: 40\] edit1 \[\] edit2 \[\] edit3 \[\]$'

# Places from app/unit1.ui (client pixels): Edit1, Button1 ("Перевод"), Button2 ("Курсы").
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
click 130 74
xdotool type --window "$window" --delay 50 100
x_wait_line "$work/state" 'edit1 \[100\]'
click 134 108
x_wait_line "$work/state" 'edit2 \[3000p\] edit3 \[4000p\]$'
click 38 28
x_wait_line "$work/state" 'label1 \[USD: 91,2345\] label2 \[EUR: 99,8765\]'
click 134 108
x_wait_line "$work/state" 'edit2 \[9123,45p\] edit3 \[9987,65p\]$'
if grep -q 'box \[' "$work/state"; then
  echo "FAIL: an error box showed:" >&2
  grep 'box \[' "$work/state" >&2
  exit 1
fi

xdotool mousemove 700 500
sleep 0.3
x_shot "$window" "$shot"
x_close "$window" "$program"
echo "PASS: 100 converted at 30 and 40, then at the page's 91,2345 and 99,8765; closed by Alt+F4 ($shot)"
