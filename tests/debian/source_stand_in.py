#!/usr/bin/env python3
"""The rate source's host, stood in for inside the booted guest: HTTPS on
127.0.0.1:443 with the certificate and key given (made for www.cbr.ru by a CA
the guest trusts), serving /scripts/XML_daily.asp as the file MODE says:
  good        the daily document, dated today (USD 92,5012, EUR 100,2500)
  protection  the source's protection page, with status 200
  forbidden   403
Anything else: 404. tests/page/https_rows.py gives the documents.

Usage: source_stand_in.py CERTIFICATE KEY MODE
"""

import http.server
import os
import ssl
import sys
import time

# https_rows.py takes (pops) the binary's path from argv at import.
sys.argv.insert(1, "")
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "page"))
import https_rows  # noqa: E402

CERTIFICATE, KEY, MODE = sys.argv[1:4]


class StandIn(https_rows.Source):
    def do_GET(self):
        with open(MODE) as f:
            mode = f.read().strip()
        if self.path != "/scripts/XML_daily.asp":
            self.answer(404, b"", "text/plain")
        elif mode == "good":
            self.answer(200, https_rows.daily(date=time.strftime("%d.%m.%Y")))
        elif mode == "protection":
            self.answer(200, https_rows.PROTECTION_PAGE, "text/html; charset=utf-8")
        elif mode == "forbidden":
            self.answer(403, b"<html><body>403 Forbidden</body></html>", "text/html")
        else:
            self.answer(404, b"", "text/plain")


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 443), StandIn)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(CERTIFICATE, KEY)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
