#!/usr/bin/env python3
"""What is written apart from the code checked against the page's contract
(contract/rate_page.h), which both programs and their builds read: the nginx
site and every port the packaging, the manual page and the READMEs name, and
the markers, decimals, date form and largest rate they state.

Usage: contract_checks.py SOURCE_ROOT [unittest arguments]
"""

import os
import re
import sys
import unittest

ROOT = sys.argv.pop(1)
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import contract  # noqa: E402

CONTRACT = contract.load(os.path.join(ROOT, "contract", "rate_page.h"))
PORT = CONTRACT.get("kPagePort")
SITE = os.path.join(ROOT, "packaging", "rates-page", "nginx-site")
MANUAL = os.path.join(ROOT, "packaging", "rates-page", "rates-page.1")
READMES = [os.path.join(ROOT, "README.md"), os.path.join(ROOT, "rates-page", "README.md")]

# Where a text names the page's port: the converter's default page, a listen
# line, and in packaging words such as "port 7820". Port 80 of nginx's own
# default site, which the install notes warn of, is not the page's.
ADDRESS_PORT = re.compile(r"(?:localhost|127\.0\.0\.1|\[::1\]|192\.0\.2\.\d+|"
                          r"rates[\w-]*\.example\.\w+):(\d+)\b")
WORDED_PORT = re.compile(r"\bport (?!80\b)(\d+)\b")


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def packaging_files():
    """Every text file of the packaging, wherever it lives now."""
    for top in ("packaging", "debian"):
        for folder, _, names in os.walk(os.path.join(ROOT, top)):
            for name in names:
                path = os.path.join(folder, name)
                try:
                    yield path, read(path)
                except UnicodeDecodeError:
                    pass  # an icon


class Contract(unittest.TestCase):
    def assertStates(self, path, needle):
        # Without the whole text in the message.
        self.assertTrue(needle in read(path), f"{os.path.relpath(path, ROOT)} lacks {needle!r}")

    def test_the_header_gives_every_constant(self):
        for name in ("kUsdMarker", "kEurMarker", "kDateMarker", "kFigureEnd", "kDecimalPoint",
                     "kDecimals", "kLargestRate", "kLargestStorableRate", "kDateForm",
                     "kPagePort"):
            self.assertIn(name, CONTRACT)
        self.assertTrue(0 < PORT < 65536)

    def test_the_site_listens_on_the_port_and_on_loopback(self):
        listens = re.findall(r"^\s*listen\s+(\S+);", read(SITE), re.M)
        self.assertIn(f"127.0.0.1:{PORT}", listens)
        for listen in listens:
            self.assertTrue(listen.endswith(f":{PORT}"), listen)

    def test_every_port_named_is_the_page_port(self):
        named = []
        for path, text in packaging_files():
            named += [(path, port) for port in ADDRESS_PORT.findall(text) + WORDED_PORT.findall(text)]
        for path in READMES + [MANUAL]:
            named += [(path, port) for port in ADDRESS_PORT.findall(read(path))]
        self.assertTrue(any(path == SITE for path, _ in named))
        self.assertTrue(any(path == MANUAL for path, _ in named))
        for path, port in named:
            self.assertEqual(int(port), PORT, f"{os.path.relpath(path, ROOT)} names port {port}")

    def test_the_manual_page_states_the_markers_decimals_and_date_form(self):
        for name in ("kUsdMarker", "kEurMarker", "kDateMarker"):
            self.assertStates(MANUAL, f'"{CONTRACT[name]}"')
        self.assertStates(MANUAL, CONTRACT["kDateForm"])
        self.assertStates(MANUAL, f"more than {CONTRACT['kDecimals']} decimals")
        self.assertStates(MANUAL, f"more than {CONTRACT['kLargestRate']:,}")

    def test_the_readmes_name_only_the_markers_and_state_the_form(self):
        markers = {CONTRACT[name] for name in ("kUsdMarker", "kEurMarker", "kDateMarker")}
        for path in READMES:
            text = read(path)
            named = set(re.findall(r"<b> [A-Z]+ </b>", text))
            self.assertTrue(named, path)
            self.assertLessEqual(named, markers, path)
            self.assertStates(path, CONTRACT["kDateForm"])
        self.assertStates(READMES[1], f"more than {CONTRACT['kDecimals']} decimals")
        self.assertStates(READMES[1], f"more than {CONTRACT['kLargestRate']} rubles per unit")


if __name__ == "__main__":
    unittest.main(verbosity=2)
