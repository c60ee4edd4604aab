#!/usr/bin/env python3
"""The HTTPS source of the end-to-end rows and of scripts/try-page.sh:
https_rows.py's loopback server and sample documents, kept running.

Usage: end_to_end_source.py FOLDER
Makes the CA (FOLDER/ca.pem) and the host's certificate, listens on
127.0.0.1, prints the port on one line, and serves until stdin closes:
  /first, /scripts/XML_daily.asp
           the sample document, sample_daily.xml (USD 92,5012, EUR 100,2500)
  /second  another document of the same day (USD 93,1, EUR 101,75)
"""

import os
import sys
import threading

# https_rows.py takes (pops) the binary's path from argv at import; the source
# needs none.
sys.argv.insert(1, "")
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import https_rows  # noqa: E402


def main():
    folder = sys.argv[1]
    https_rows.make_certificates(folder)
    https_rows.ROUTES["/first"] = https_rows.document(https_rows.GOOD)
    # The official document's own path, for the offline trial.
    https_rows.ROUTES["/scripts/XML_daily.asp"] = https_rows.ROUTES["/first"]
    https_rows.ROUTES["/second"] = https_rows.document(https_rows.daily(
        https_rows.valute("USD", "1", "93,1000", "93,1"),
        https_rows.valute("EUR", "1", "101,7500", "101,75", valute_id="R01239", num="978")))
    server = https_rows.LoopbackServer(os.path.join(folder, "host.pem"),
                                       os.path.join(folder, "host.key"))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(server.server_address[1], flush=True)
    sys.stdin.read()
    server.shutdown()
    server.server_close()


if __name__ == "__main__":
    main()
