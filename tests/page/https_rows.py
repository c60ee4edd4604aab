#!/usr/bin/env python3
"""rates-page against an HTTPS source on 127.0.0.1, one row per behaviour.

The CA and the certificates are made by openssl for this run; rates-page is
told to trust that CA with --ca-file (verification stays on). Every row runs
the binary once against a path of the loopback server and checks its exit
status, its one line on stderr, and what became of the page: rewritten, or
byte for byte as it was with nothing else left in its folder.

Usage: https_rows.py RATES_PAGE_BINARY [unittest arguments]
ROWS_SHOW=1 prints each row's exit status and line as it runs.
"""

import calendar
import dataclasses
import email.utils
import http.server
import os
import re
import shutil
import socket
import socketserver
import ssl
import stat
import subprocess
import sys
import tempfile
import threading
import time
import unittest

BINARY = sys.argv.pop(1)
MIB = 1024 * 1024
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import contract  # noqa: E402

# The markers the page carries, as both programs read them.
PAGE = contract.load()

# The page already written before a row, dated before every sample document,
# with the source's Last-Modified it was written from (If-Modified-Since is
# taken from it), and the time the file was written (a local time, never sent).
OLD_SOURCE_TIME = calendar.timegm((2026, 12, 23, 15, 30, 0))
OLD_PAGE = (f"<p>{PAGE['kUsdMarker']}90.1<span></span></p><p>{PAGE['kEurMarker']}99.9"
            f"<span></span></p><p>{PAGE['kDateMarker']}20.12.2026</p>\n"
            "<!-- Last-Modified of the source: "
            + email.utils.formatdate(OLD_SOURCE_TIME, usegmt=True) + " -->\n").encode()
OLD_PAGE_TIME = calendar.timegm((2026, 12, 24, 10, 0, 0))
LATER_PAGE = OLD_PAGE.replace(b"20.12.2026", b"26.12.2026")
LOCK = "index.html.lock"  # beside the page, left there by every run


def condition_of(page):
    """The If-Modified-Since a run must send for this page already written:
    the source's time its note carries, where it is a page of ours."""
    if page is None or PAGE["kDateMarker"].encode() not in page:
        return None
    note = re.search(rb"<!-- Last-Modified of the source: ([^>]*) -->", page)
    return note.group(1).decode() if note else None


# --- sample documents, in the official format and encoding ------------------

def valute(code, nominal, value, vunit=None, name=None, valute_id="R01235", num="840"):
    names = {"USD": "Доллар США", "EUR": "Евро", "AMD": "Армянских драмов"}
    text = (f'<Valute ID="{valute_id}"><NumCode>{num}</NumCode><CharCode>{code}</CharCode>'
            f'<Nominal>{nominal}</Nominal><Name>{name or names.get(code, code)}</Name>'
            f'<Value>{value}</Value>')
    if vunit is not None:
        text += f"<VunitRate>{vunit}</VunitRate>"
    return text + "</Valute>"


# The sample daily document (USD 92,5012, EUR 100,2500, 25.12.2026), the one
# scripts/try-page.sh serves; the other documents are made from its parts.
SAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sample_daily.xml")
with open(SAMPLE, "rb") as sample:
    GOOD = sample.read()


def sample_valute(code):
    text = GOOD.decode("windows-1251")
    return re.search(f"<Valute [^>]*><NumCode>[0-9]+</NumCode><CharCode>{code}</CharCode>"
                     ".*?</Valute>", text).group(0)


USD, EUR, AMD = (sample_valute(code) for code in ("USD", "EUR", "AMD"))


def daily(*valutes, date="25.12.2026", padding=0):
    """The daily document as windows-1251 bytes; `padding` bytes of comment
    before the root's end make it as long as a row needs."""
    head = ('<?xml version="1.0" encoding="windows-1251"?>'
            f'<ValCurs Date="{date}" name="Foreign Currency Market">')
    body = "".join(valutes or (AMD, USD, EUR))
    tail = "</ValCurs>"
    text = (head + body).encode("windows-1251")
    if padding:
        text += b"<!--" + b"x" * (padding - 7) + b"-->"
    return text + tail.encode("windows-1251")


def daily_of_size(size):
    base = len(daily())
    return daily(padding=size - base)


PROTECTION_PAGE = (b"<!DOCTYPE html>\n<html><head><title>DDOS-GUARD</title>"
                   b"<script>setTimeout(function(){location.reload()},3000)</script>"
                   b"</head><body>Checking your browser before accessing</body></html>\n")


# --- the loopback source ----------------------------------------------------

def make_certificates(folder):
    def run(*args):
        subprocess.run(["openssl", *args], cwd=folder, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    run("req", "-x509", "-new", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
        "-subj", "/CN=rates-page test CA",
        "-addext", "basicConstraints=critical,CA:TRUE",
        "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    for name, names in (("host", "IP:127.0.0.1,DNS:localhost"),
                        ("other", "DNS:rates.example.test")):
        with open(os.path.join(folder, name + ".ext"), "w") as ext:
            ext.write(f"subjectAltName={names}\nbasicConstraints=CA:FALSE\n"
                      "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n")
        run("req", "-new", *ec, "-keyout", name + ".key", "-out", name + ".csr",
            "-subj", "/CN=" + names.split(",")[0].split(":")[1])
        run("x509", "-req", "-in", name + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key",
            "-set_serial", "0x" + os.urandom(8).hex(), "-days", "2",
            "-extfile", name + ".ext", "-out", name + ".pem")


class Source(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        self.server.requests.append((self.path, dict(self.headers.items())))
        route = ROUTES.get(self.path.split("?")[0])
        try:
            if route is None:
                self.answer(404, b"no such row\n", "text/plain")
            else:
                route(self)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass

    def answer(self, status, body=b"", content_type="application/xml; charset=windows-1251",
               headers=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class LoopbackServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, certificate, key):
        super().__init__(("127.0.0.1", 0), Source)
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(certificate, key)
        self.requests = []
        self.stop = threading.Event()

    def finish_request(self, request, client_address):
        # The handshake runs on the request's own thread, so that a client
        # that refuses the certificate holds up no one else.
        try:
            tls = self.context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        try:
            super().finish_request(tls, client_address)
        finally:
            tls.close()

    def handle_error(self, request, client_address):
        pass

    def url(self, path):
        return f"https://127.0.0.1:{self.server_address[1]}{path}"


def stall(handler):
    """Headers and the document's first bytes, then nothing."""
    handler.send_response(200)
    handler.send_header("Content-Type", "application/xml; charset=windows-1251")
    handler.send_header("Content-Length", str(len(GOOD)))
    handler.end_headers()
    handler.wfile.write(GOOD[:40])
    handler.wfile.flush()
    handler.server.stop.wait(30)


def chunked(body):
    def route(handler):
        handler.send_response(200)
        handler.send_header("Content-Type", "application/xml; charset=windows-1251")
        handler.send_header("Transfer-Encoding", "chunked")
        handler.end_headers()
        for at in range(0, len(body), 65536):
            piece = body[at:at + 65536]
            handler.wfile.write(b"%x\r\n" % len(piece) + piece + b"\r\n")
        handler.wfile.write(b"0\r\n\r\n")
    return route


def conditional(handler):
    """304 where the request asks If-Modified-Since, the document otherwise."""
    if "If-Modified-Since" in handler.headers:
        handler.send_response(304)
        handler.send_header("Content-Length", "0")
        handler.end_headers()
    else:
        handler.answer(200, GOOD)


# A redirect's own body must not end up in front of the document.
MOVED = b"<html><body>Moved</body></html>"


def redirect(to):
    return lambda handler: handler.answer(302, MOVED, "text/html",
                                          [("Location", handler.server.url(to))])


def plain_redirect(handler):
    port = handler.server.server_address[1]
    handler.answer(302, MOVED, "text/html", [("Location", f"http://127.0.0.1:{port}/good")])


def document(body, status=200, content_type="application/xml; charset=windows-1251"):
    return lambda handler: handler.answer(status, body, content_type)


ROUTES = {
    "/good": document(GOOD),
    "/nominal": document(daily(valute("USD", "10", "925,0120", "92,5012"),
                               valute("EUR", "100", "10025,00", "100,25", valute_id="R01239"))),
    "/no-vunitrate": document(daily(valute("USD", "1", "92,5012"), valute("EUR", "1", "100,25"))),
    "/vunitrate-disagrees": document(daily(valute("USD", "1", "92,5012", "92,5013"), EUR)),
    "/protection": document(PROTECTION_PAGE, content_type="text/html; charset=utf-8"),
    "/forbidden": document(b"<html><body>403 Forbidden</body></html>", 403, "text/html"),
    "/server-error": document(b"Internal Server Error", 500, "text/plain"),
    "/conditional": conditional,
    "/always-304": document(b"", 304),
    # A source that ignores the condition but dates its answer before the page.
    "/dated-before-the-condition": lambda handler: handler.answer(
        200, GOOD, headers=[("Last-Modified", "Mon, 21 Dec 2026 08:00:00 GMT")]),
    "/redirect-plain": plain_redirect,
    "/redirect-https": redirect("/good"),
    "/hop3": redirect("/hop2"),
    "/hop2": redirect("/hop1"),
    "/hop1": redirect("/good"),
    "/hop4": redirect("/hop3"),
    "/stall": stall,
    "/exactly-limit": document(daily_of_size(MIB)),
    "/past-limit": document(daily_of_size(MIB + 1)),
    "/past-limit-chunked": chunked(daily_of_size(MIB + 1)),
    "/malformed": document(GOOD.replace(b"</Valute>", b"</Valut>", 1)),
    "/undeclared-encoding": document(GOOD.replace(b' encoding="windows-1251"', b"")),
    "/other-xml": document(b'<?xml version="1.0"?><rss><channel/></rss>'),
    "/eur-missing": document(daily(AMD, USD)),
    "/usd-twice": document(daily(USD, USD, EUR)),
    "/zero": document(daily(valute("USD", "1", "0,0000", "0"), EUR)),
    "/negative": document(daily(valute("USD", "1", "-92,5012"), EUR)),
    "/point": document(daily(valute("USD", "1", "92.5012"), EUR)),
    "/five-decimals": document(daily(USD, valute("EUR", "100", "21,8342", "0,218342"))),
    "/nominal-3": document(daily(USD, valute("EUR", "3", "300,75"))),
    "/bad-date": document(daily(date="32.12.2026")),
    "/no-date": document(GOOD.replace(b' Date="25.12.2026"', b"")),
}


# --- the rows ---------------------------------------------------------------

@dataclasses.dataclass
class Row:
    name: str
    path: str
    status: int
    # stderr's one line for a refusal; stdout's for success.
    says: str
    page_before: bytes | None = OLD_PAGE
    # Figures and date of a page written; None: the page must be as it was.
    written: tuple[str, str, str] | None = None
    server: str = "host"
    ca: bool = True
    extra: tuple[str, ...] = ()
    # Whether the page before is a usable page of ours, and so is asked about
    # with If-Modified-Since; any other page is replaced unconditionally.
    condition: bool = True


WRITTEN = ("92.5012", "100.25", "25.12.2026")

ROWS = [
    Row("good_document", "/good", 0, r"wrote .*USD 92\.5012, EUR 100\.25, official date "
        r"25\.12\.2026", written=WRITTEN),
    Row("good_document_no_page_yet", "/good", 0, r"wrote ", page_before=None, written=WRITTEN),
    Row("nominal_10_and_100", "/nominal", 0, r"USD 92\.5012, EUR 100\.25", written=WRITTEN),
    Row("no_vunitrate", "/no-vunitrate", 0, r"USD 92\.5012", written=WRITTEN),
    Row("document_of_exactly_1_mib", "/exactly-limit", 0, r"wrote ", written=WRITTEN),
    Row("redirect_to_https_followed", "/redirect-https", 0, r"wrote ", written=WRITTEN),
    Row("three_redirects_followed", "/hop3", 0, r"wrote ", written=WRITTEN),
    Row("not_modified_to_the_condition", "/conditional", 0, r"unchanged"),
    Row("200_last_modified_before_the_condition", "/dated-before-the-condition", 0,
        r"unchanged"),
    Row("vunitrate_disagrees", "/vunitrate-disagrees", 40,
        r'^rates-page: figure refused: USD VunitRate "92,5013" disagrees with Value "92,5012"'),
    Row("protection_page_with_200", "/protection", 30,
        r'^rates-page: not the daily document: an HTML page .*title "DDOS-GUARD", '
        r'first bytes "<!DOCTYPE html>'),
    Row("status_403", "/forbidden", 20,
        r'^rates-page: the source answered: HTTP 403 instead of 200, first bytes "<html>'),
    Row("status_500", "/server-error", 20, r"^rates-page: the source answered: HTTP 500 "),
    Row("status_500_no_page_yet", "/server-error", 20, r"HTTP 500 ", page_before=None),
    Row("304_to_a_request_that_was_not_conditional", "/always-304", 20,
        r"^rates-page: the source answered: HTTP 304 instead of 200 \(to a request that was not "
        r"conditional\)$", page_before=None),
    Row("redirect_to_http_refused", "/redirect-plain", 13,
        r'^rates-page: redirect refused: a redirect to "http://127\.0\.0\.1:\d+/good", not https$'),
    Row("four_redirects_refused", "/hop4", 13,
        r"^rates-page: redirect refused: more than 3 redirects"),
    Row("stall_past_the_limit", "/stall", 12, r"^rates-page: the source passed a time limit: ",
        extra=("--test-transfer-ms", "1000")),
    Row("body_past_1_mib", "/past-limit", 21,
        r"^rates-page: the answer is too large: more than 1048576 bytes"),
    Row("body_past_1_mib_without_length", "/past-limit-chunked", 21,
        r"^rates-page: the answer is too large: more than 1048576 bytes"),
    Row("malformed_xml", "/malformed", 31,
        r'^rates-page: not the daily document: not well-formed XML \(line 1: .*\), '
        r'first bytes "<\?xml'),
    Row("windows_1251_bytes_without_declaration", "/undeclared-encoding", 31,
        r"not well-formed XML .*UTF-8"),
    Row("other_xml", "/other-xml", 32,
        r'^rates-page: not the daily document: XML whose root is "rss", not ValCurs$'),
    Row("eur_missing", "/eur-missing", 32, r"^rates-page: not the daily document: no EUR in "),
    Row("usd_twice", "/usd-twice", 32, r'CharCode "USD" appears twice'),
    Row("zero_figure", "/zero", 40, r'^rates-page: figure refused: USD Value "0,0000" is zero$'),
    Row("negative_figure", "/negative", 40, r'USD Value "-92,5012" is negative$'),
    Row("decimal_point_instead_of_comma", "/point", 40,
        r'USD Value "92.5012" is not a decimal with a comma$'),
    Row("more_than_4_decimals_after_the_shift", "/five-decimals", 40,
        r'^rates-page: figure refused: EUR Value "21,8342" / 100 has more than 4 decimals$'),
    Row("nominal_3", "/nominal-3", 40, r'^rates-page: figure refused: EUR Nominal "3" is not 1, 10, 100, 1000 or 10000$'),
    Row("bad_date", "/bad-date", 41,
        r'^rates-page: date refused: ValCurs Date "32.12.2026" is not a day'),
    Row("no_date", "/no-date", 41, r'^rates-page: date refused: ValCurs Date ""'),
    Row("dated_before_the_page", "/good", 42,
        r"^rates-page: older than the page already written: the document is dated 25\.12\.2026, "
        r"the page 26\.12\.2026; the page is kept$", page_before=LATER_PAGE),
    Row("certificate_for_another_host", "/good", 11,
        r"^rates-page: TLS with the source failed: .*(127\.0\.0\.1|host)", server="other"),
    Row("ca_not_given", "/good", 11, r"^rates-page: TLS with the source failed: ", ca=False),
]


# --- the page already written, judged, and dates against the host's clock ---

def host_day(offset):
    """The host's UTC day `offset` days on, as the document writes it."""
    return time.strftime("%d.%m.%Y", time.gmtime(time.time() + offset * 86400))


def page_dated(date):
    return OLD_PAGE.replace(b"20.12.2026", date.encode())


# A document may be dated up to 14 days after the host's day (the evening's
# document, the New Year holidays); the bound is taken a day off each side so
# that a run that crosses midnight UTC cannot flip a row.
ROUTES.update({
    "/13-days-ahead": document(daily(date=host_day(13))),
    "/16-days-ahead": document(daily(date=host_day(16))),
    "/year-2999": document(daily(date="01.01.2999")),
    "/rate-of-24-digits": document(daily(valute("USD", "1", "123456789012345678901234"), EUR)),
    "/largest-rate": document(daily(valute("USD", "10000", "10000000000,0000"), EUR)),
    "/past-the-largest-rate": document(daily(USD, valute("EUR", "1", "1000000,0001"))),
})

UNUSABLE = r"; replaced a page that was not usable, "


# --- what the document may hold: declarations, sizes, libxml2's words, fields ---

def with_entities(*valutes, use="&b;" * 5000, where="value"):
    """A DOCTYPE declaring entities that expand a thousandfold, used in USD."""
    declarations = ('<!DOCTYPE ValCurs [<!ENTITY a "' + "a" * 1000 + '">'
                    '<!ENTITY b "' + "&a;" * 1000 + '">]>')
    usd = (valute("USD", "1", use) if where == "value"
           else valute("USD", "1", "92,5012", name=use))
    text = daily(usd, EUR)
    return text.replace(b"?>", b"?>" + declarations.encode(), 1)


def many_small_elements(size):
    """The daily document grown to `size` bytes by empty elements, one per 4 bytes."""
    base = daily()
    head, tail = base.rsplit(b"</ValCurs>", 1)
    return head + b"<a/>" * ((size - len(base)) // 4) + b"</ValCurs>" + tail


def nested(depth):
    return daily().replace(b"</ValCurs>", b"<n>" * depth + b"</n>" * depth + b"</ValCurs>")


ROUTES.update({
    "/entity-in-value": document(with_entities()),
    "/entity-in-name": document(with_entities(where="name")),
    "/external-dtd": document(daily().replace(
        b"?>", b'?><!DOCTYPE ValCurs SYSTEM "https://127.0.0.1:9/daily.dtd">', 1)),
    "/many-small-elements": document(many_small_elements(MIB)),
    # A broken declaration first: libxml2 goes on past it without our callbacks.
    "/entity-after-a-broken-declaration": document(
        with_entities().replace(b'version="1.0"', b'versio="1.0"', 1)),
    "/nested-100000": document(nested(100000)),
    "/usd-name-too-long": document(daily(valute("USD", "1", "92,5012", name="Д" * 300), EUR)),
    "/byte-windows-1251-lacks": document(daily(valute("USD", "1", "92,5012", name="x"), EUR)
                                         .replace(b"<Name>x<", b"<Name>\x98<")),
    "/long-non-ascii-tag": document(daily().replace(b"</ValCurs>", b"<" + b"\xc4" * 5000 + b">")),
    "/long-encoding-name": document(GOOD.replace(b"windows-1251", b"\xc4" * 3000)),
    "/usd-value-twice": document(daily(valute("USD", "1", "92,5012").replace(
        "</Valute>", "<Value>1,0000</Value></Valute>"), EUR)),
    "/unrelated-duplicates": document(daily(
        AMD, AMD.replace("</Valute>", "<Value>1,0000</Value></Valute>"), USD, EUR)),
    # The VunitRate of Nominal 10 given as the Value itself: off by the Nominal alone.
    "/vunitrate-off-by-the-nominal": document(daily(valute("USD", "10", "925,0120", "925,012"),
                                                    EUR)),
})

# At most 60 bytes of the source, each shown as itself or as \xNN, "..." where cut.
SHOWN = r"(?:\\x[0-9a-f]{2}|\\.|[^\\]){1,60}(?:\.\.\.)?"

ROWS += [
    Row("entity_used_in_value", "/entity-in-value", 33,
        r'^rates-page: DTD refused: a DOCTYPE "ValCurs" \(the daily document declares no DTD or '
        r"entity\)$"),
    Row("entity_used_in_name", "/entity-in-name", 33, r'^rates-page: DTD refused: a DOCTYPE '),
    Row("external_dtd", "/external-dtd", 33, r'^rates-page: DTD refused: a DOCTYPE "ValCurs"'),
    Row("entity_after_a_broken_declaration", "/entity-after-a-broken-declaration", 31,
        r"^rates-page: not the daily document: not well-formed XML \(line 1: "),
    Row("1_mib_of_small_elements", "/many-small-elements", 0, r"wrote ", written=WRITTEN),
    Row("nesting_100000_deep", "/nested-100000", 31,
        r"^rates-page: not the daily document: not well-formed XML \(line 1: Excessive depth"),
    Row("usd_name_past_200_bytes", "/usd-name-too-long", 34,
        r'^rates-page: text too long: USD Name is longer than 200 bytes, "(\\xd0\\x94){30}"\.\.\.$'),
    Row("byte_windows_1251_lacks", "/byte-windows-1251-lacks", 31,
        r"^rates-page: not the daily document: not well-formed XML \(input conversion failed due "
        r"to input error, bytes 0x98 "),
    Row("long_non_ascii_tag", "/long-non-ascii-tag", 31,
        r"^rates-page: not the daily document: not well-formed XML \(line 1: " + SHOWN + r"\), "
        r'first bytes "<\?xml'),
    Row("long_encoding_name", "/long-encoding-name", 31,
        r"^rates-page: not the daily document: not well-formed XML \(line 1: " + SHOWN + r"\), "
        r'first bytes "<\?xml'),
    Row("usd_value_twice", "/usd-value-twice", 44,
        r"^rates-page: field given twice: USD Value appears twice in its Valute$"),
    Row("unrelated_currency_and_field_twice", "/unrelated-duplicates", 0, r"wrote ",
        written=WRITTEN),
    # The longest source address the page takes (the worst escaping: PageText's tests).
    Row("longest_source_address", "/good?" + "x" * (512 - len("https://127.0.0.1:65535/good?")),
        0, r"wrote ", written=WRITTEN),
    Row("vunitrate_off_by_the_nominal_10", "/vunitrate-off-by-the-nominal", 40,
        r'^rates-page: figure refused: USD VunitRate "925,012" disagrees with Value "925,0120" / '
        r'Nominal "10"$'),
]

ROWS += [
    Row("document_13_days_ahead", "/13-days-ahead", 0, r"wrote .*official date " +
        re.escape(host_day(13)) + "$", written=("92.5012", "100.25", host_day(13))),
    Row("document_16_days_ahead", "/16-days-ahead", 43,
        r"^rates-page: dated too far ahead: ValCurs Date " + re.escape(host_day(16)) +
        r" is more than 14 days after the host's date, \d\d\.\d\d\.\d{4} \(UTC\)$"),
    Row("document_of_2999", "/year-2999", 43, r"ValCurs Date 01\.01\.2999 is more than 14 days"),
    Row("page_of_2999_replaced", "/good", 0, r"official date 25\.12\.2026" + UNUSABLE +
        r"dated 01\.01\.2999, more than 14 days after the host's date$",
        page_before=page_dated("01.01.2999"), written=WRITTEN, condition=False),
    Row("page_16_days_ahead_replaced", "/good", 0, UNUSABLE + "dated " +
        re.escape(host_day(16)), page_before=page_dated(host_day(16)), written=WRITTEN,
        condition=False),
    Row("page_13_days_ahead_holds_an_older_document", "/good", 42,
        r"^rates-page: older than the page already written: the document is dated 25\.12\.2026",
        page_before=page_dated(host_day(13))),
    Row("page_without_a_date_replaced", "/good", 0, UNUSABLE + "without an official date$",
        page_before=OLD_PAGE.replace(PAGE["kDateMarker"].encode() + b"20.12.2026", b""),
        written=WRITTEN,
        condition=False),
    Row("page_of_garbage_replaced", "/good", 0, UNUSABLE + "without the USD and EUR figures$",
        page_before=bytes(range(256)) * 4, written=WRITTEN, condition=False),
    Row("rate_of_24_digits", "/rate-of-24-digits", 45,
        r'^rates-page: rate too large: USD Value "123456789012345678901234" / 1 is '
        r"123456789012345678901234, more than 1000000 rubles per unit$"),
    Row("the_largest_rate", "/largest-rate", 0, r"USD 1000000, EUR 100\.25",
        written=("1000000", "100.25", "25.12.2026")),
    Row("past_the_largest_rate", "/past-the-largest-rate", 45,
        r'^rates-page: rate too large: EUR Value "1000000,0001" / 1 is 1000000\.0001, more '),
    Row("page_past_64_kib_replaced", "/good", 0, UNUSABLE + "larger than 65536 bytes$",
        page_before=OLD_PAGE + b" " * 65536, written=WRITTEN, condition=False),
]


class Loopback(unittest.TestCase):
    """The two sources (the right host, another host) and one run of the binary."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="rates-page-rows.")
        make_certificates(cls.folder)
        cls.servers = {}
        for name in ("host", "other"):
            server = LoopbackServer(os.path.join(cls.folder, name + ".pem"),
                                    os.path.join(cls.folder, name + ".key"))
            threading.Thread(target=server.serve_forever, daemon=True).start()
            cls.servers[name] = server

    @classmethod
    def tearDownClass(cls):
        for server in cls.servers.values():
            server.stop.set()
            server.shutdown()
            server.server_close()
        shutil.rmtree(cls.folder)

    def run_row(self, row):
        server = self.servers[row.server]
        out = tempfile.mkdtemp(prefix="out.", dir=self.folder)
        page = os.path.join(out, "index.html")
        if row.page_before is not None:
            with open(page, "wb") as f:
                f.write(row.page_before)
            os.utime(page, (OLD_PAGE_TIME, OLD_PAGE_TIME))
        env = {k: v for k, v in os.environ.items() if "proxy" not in k.lower()}
        args = [BINARY, "--source", server.url(row.path), "--output", page, *row.extra]
        if row.ca:
            args += ["--ca-file", os.path.join(self.folder, "ca.pem")]
        first_request = len(server.requests)
        run = subprocess.run(args, env=env, capture_output=True, timeout=60)
        requests = server.requests[first_request:]
        stdout = run.stdout.decode(errors="replace")
        stderr = run.stderr.decode(errors="replace")
        if os.environ.get("ROWS_SHOW"):
            print(f"\n  [{row.name}] {run.returncode} {stderr or stdout}", end="")
        context = f"\nexit {run.returncode}\nstdout: {stdout}\nstderr: {stderr}"

        self.assertEqual(run.returncode, row.status, context)
        said = stderr if row.status else stdout
        self.assertEqual(said.count("\n"), 1, "one line" + context)
        # Printable ASCII, whatever the source sent, and short.
        self.assertRegex(run.stderr, rb"^[\x20-\x7e]{0,600}\n?$", context)
        self.assertRegex(said.rstrip("\n"), row.says, context)
        if row.status == 0:
            self.assertEqual(stderr, "", context)

        for _, headers in requests:
            self.assertRegex(headers.get("User-Agent", ""), r"^rates-page/\d+\.\d+\.\d+$")
        if requests:
            self.assertEqual(requests[0][1].get("If-Modified-Since"),
                             condition_of(row.page_before) if row.condition else None,
                             "the condition, from the note of a usable page")

        self.assertEqual(sorted(set(os.listdir(out)) - {LOCK}),
                         [] if row.page_before is None and not row.written else ["index.html"],
                         "nothing else left in the folder")
        if row.written:
            with open(page, "rb") as f:
                text = f.read().decode("utf-8")
            usd, eur, date = row.written
            for marker, figure in ((PAGE["kUsdMarker"], usd), (PAGE["kEurMarker"], eur),
                                   (PAGE["kDateMarker"], date)):
                self.assertEqual(text.count(marker), 1, text)
                self.assertIn(marker + figure + PAGE["kFigureEnd"], text)
            self.assertLess(text.index(PAGE["kUsdMarker"]), text.index(PAGE["kEurMarker"]))
            self.assertIn("Доллар США", text)  # the document's own encoding, read right
            self.assertIn(server.url(row.path), text)
            self.assertEqual(stat.S_IMODE(os.stat(page).st_mode), 0o644)
            self.assertLessEqual(os.stat(page).st_size, 8 * 1024)
        elif row.page_before is not None:
            with open(page, "rb") as f:
                self.assertEqual(f.read(), row.page_before, "the page as it was")
            self.assertEqual(os.stat(page).st_mtime, OLD_PAGE_TIME)


class ConnectProxy(socketserver.ThreadingTCPServer):
    """An HTTP proxy that only tunnels (CONNECT), as https goes through one;
    it keeps the targets it was asked for."""
    daemon_threads = True

    def __init__(self):
        self.targets = []
        super().__init__(("127.0.0.1", 0), self.Tunnel)

    class Tunnel(socketserver.BaseRequestHandler):
        def handle(self):
            head = b""
            while b"\r\n\r\n" not in head:
                got = self.request.recv(4096)
                if not got:
                    return
                head += got
            line = head.split(b"\r\n", 1)[0].decode()
            method, target, _ = line.split(" ", 2)
            self.server.targets.append(target)
            host, port = target.rsplit(":", 1)
            if method != "CONNECT" or host != "127.0.0.1":  # never past loopback
                self.request.sendall(b"HTTP/1.1 403 Forbidden\r\n\r\n")
                return
            with socket.create_connection((host, int(port))) as upstream:
                self.request.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
                pump = threading.Thread(target=self.copy, args=(upstream, self.request),
                                        daemon=True)
                pump.start()
                self.copy(self.request, upstream)
                pump.join(10)

        @staticmethod
        def copy(source, sink):
            try:
                while data := source.recv(65536):
                    sink.sendall(data)
                sink.shutdown(socket.SHUT_WR)
            except OSError:
                pass


class Rows(Loopback):
    """One test per row of ROWS."""


class Environment(Loopback):
    def test_proxy_from_the_environment(self):
        proxy = ConnectProxy()
        threading.Thread(target=proxy.serve_forever, daemon=True).start()
        try:
            out = tempfile.mkdtemp(prefix="out.", dir=self.folder)
            page = os.path.join(out, "index.html")
            env = {k: v for k, v in os.environ.items() if "proxy" not in k.lower()}
            env["https_proxy"] = f"http://127.0.0.1:{proxy.server_address[1]}"
            server = self.servers["host"]
            run = subprocess.run([BINARY, "--source", server.url("/good"), "--output", page,
                                  "--ca-file", os.path.join(self.folder, "ca.pem")],
                                 env=env, capture_output=True, timeout=60)
            self.assertEqual(run.returncode, 0, run.stderr)
            self.assertEqual(proxy.targets, [f"127.0.0.1:{server.server_address[1]}"])
        finally:
            proxy.shutdown()
            proxy.server_close()

    def test_source_unreachable(self):
        # A port bound but not listening refuses the connection.
        with socket.socket() as closed, tempfile.TemporaryDirectory() as out:
            closed.bind(("127.0.0.1", 0))
            page = os.path.join(out, "index.html")
            run = subprocess.run([BINARY, "--source",
                                  f"https://127.0.0.1:{closed.getsockname()[1]}/", "--output",
                                  page], capture_output=True, timeout=60,
                                 env={k: v for k, v in os.environ.items()
                                      if "proxy" not in k.lower()})
            self.assertEqual(run.returncode, 10)
            self.assertRegex(run.stderr.decode(), r"^rates-page: cannot reach the source: .*\n$")
            self.assertEqual(sorted(set(os.listdir(out)) - {LOCK}), [])


class PageTime(Loopback):
    def test_time_written_is_utc_under_another_zone(self):
        # Ten hours ahead of UTC, as POSIX writes it (no zone files needed).
        out = tempfile.mkdtemp(prefix="out.", dir=self.folder)
        page = os.path.join(out, "index.html")
        env = {k: v for k, v in os.environ.items() if "proxy" not in k.lower()}
        env["TZ"] = "XYZ-10"
        before = int(time.time())
        run = subprocess.run([BINARY, "--source", self.servers["host"].url("/good"), "--output",
                              page, "--ca-file", os.path.join(self.folder, "ca.pem")],
                             env=env, capture_output=True, timeout=60)
        after = int(time.time())
        self.assertEqual(run.returncode, 0, run.stderr)
        with open(page, encoding="utf-8") as f:
            written = re.search(r"Записано: (\d{4}-\d\d-\d\d \d\d:\d\d:\d\d) UTC<", f.read())
        self.assertIsNotNone(written)
        stamp = calendar.timegm(time.strptime(written.group(1), "%Y-%m-%d %H:%M:%S"))
        self.assertTrue(before <= stamp <= after, f"{written.group(1)} is not UTC")


def add_row(row):
    setattr(Rows, "test_" + row.name, lambda self: self.run_row(row))


for each in ROWS:
    add_row(each)


class CommandLine(unittest.TestCase):
    def test_source_must_be_https(self):
        with tempfile.TemporaryDirectory() as out:
            run = subprocess.run([BINARY, "--source", "http://127.0.0.1:9/", "--output",
                                  os.path.join(out, "index.html")], capture_output=True)
            self.assertEqual(run.returncode, 2)
            self.assertRegex(run.stderr.decode(),
                             r'^rates-page: usage: the source must be an https address, not '
                             r'"http://127.0.0.1:9/"\n$')
            self.assertEqual(os.listdir(out), [])

    def test_source_address_past_512_bytes(self):
        with tempfile.TemporaryDirectory() as out:
            run = subprocess.run([BINARY, "--source", "https://127.0.0.1:9/" + "x" * 493,
                                  "--output", os.path.join(out, "index.html")],
                                 capture_output=True)
            self.assertEqual(run.returncode, 2)
            self.assertEqual(run.stderr.decode(), "rates-page: usage: the source's address is "
                             "longer than 512 bytes\n")
            self.assertEqual(os.listdir(out), [])

    def test_version_is_the_user_agent(self):
        run = subprocess.run([BINARY, "--version"], capture_output=True, check=True)
        self.assertRegex(run.stdout.decode(), r"^rates-page/\d+\.\d+\.\d+\n$")

    def test_unknown_option(self):
        run = subprocess.run([BINARY, "--insecure"], capture_output=True)
        self.assertEqual(run.returncode, 2)
        self.assertEqual(run.stderr.decode(),
                         'rates-page: usage: unknown argument "--insecure" (see --help)\n')


if __name__ == "__main__":
    unittest.main(verbosity=2)
