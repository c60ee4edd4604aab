#!/usr/bin/env python3
"""Peak resident memory of one rates-page run per kind of source, against a good run.

Usage: bench/page_memory.py RATES_PAGE_BINARY

Serves each document from the HTTPS rows' loopback source (tests/page/https_rows.py,
a CA made for the run) and runs the binary once per row under /usr/bin/time,
which reports the run's peak RSS. Prints a Markdown table: the row, the exit
status, the peak and its difference from the good document's run.
"""

import os
import resource
import shutil
import subprocess
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "page"))
binary = os.path.abspath(sys.argv[1])
sys.argv[1:] = [binary]  # https_rows takes the binary from its command line
import https_rows as rows  # noqa: E402

GIB = 1024 * rows.MIB

CASES = [
    ("good document", "/good", None),
    ("good document, old page a sparse 1 GiB file", "/good", GIB),
    ("good document, old page of 64 KiB and one byte", "/good", 64 * 1024 + 1),
    ("1 MiB of comment", "/exactly-limit", None),
    ("1 MiB of 4-byte empty elements", "/many-small-elements", None),
    ("entities that would expand to 5 GB, in Value (DOCTYPE)", "/entity-in-value", None),
    ("entities that would expand to 5 GB, in Name (DOCTYPE)", "/entity-in-name", None),
    ("the same after a broken XML declaration", "/entity-after-a-broken-declaration", None),
    ("nesting 100,000 deep", "/nested-100000", None),
    ("USD Name of 1 MiB", "/usd-name-of-1-mib", None),
    ("body past 1 MiB, no length", "/past-limit-chunked", None),
]
rows.ROUTES["/usd-name-of-1-mib"] = rows.document(
    rows.daily(rows.valute("USD", "1", "92,5012", name="N" * (rows.MIB - 1024)), rows.EUR))


def peak_kib(args):
    run = subprocess.run(["/usr/bin/time", "-f", "%M", *args], capture_output=True, text=True,
                         env={k: v for k, v in os.environ.items() if "proxy" not in k.lower()},
                         timeout=120)
    return run.returncode, int(run.stderr.strip().splitlines()[-1])


def main():
    folder = tempfile.mkdtemp(prefix="rates-page-memory.")
    try:
        rows.make_certificates(folder)
        server = rows.LoopbackServer(os.path.join(folder, "host.pem"),
                                     os.path.join(folder, "host.key"))
        threading.Thread(target=server.serve_forever, daemon=True).start()
        print("| source | status | peak RSS | beyond the good run |")
        print("|---|---:|---:|---:|")
        good = None
        for name, path, old_page in CASES:
            out = tempfile.mkdtemp(prefix="out.", dir=folder)
            page = os.path.join(out, "index.html")
            if old_page:
                with open(page, "wb") as f:
                    f.truncate(old_page)
            status, kib = peak_kib([binary, "--source", server.url(path), "--output", page,
                                    "--ca-file", os.path.join(folder, "ca.pem")])
            good = kib if good is None else good
            print(f"| {name} | {status} | {kib / 1024:.1f} MiB | {(kib - good) / 1024:+.1f} MiB |")
            shutil.rmtree(out)
        server.shutdown()
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    resource.setrlimit(resource.RLIMIT_AS, (4 * GIB, 4 * GIB))  # a runaway run stops here
    main()
