#!/usr/bin/env python3
"""scripts/try-page.sh, with the window replaced by a check that reads the
page from the address the converter would have been built for, and then
either ends (as a closed window does) or stays until the script is stopped
(Ctrl+C, a closed terminal, a kill). Each row: the steps it prints, the
figures of the sample document served, and nothing left behind: the folder
gone, the ports closed, no process of the run still running.

Usage: try_page_test.py SCRIPT RATES_PAGE_BINARY [unittest arguments]
The check itself: try_page_test.py --converter close|stay PID_FILE URL
"""

import decimal
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLE = os.path.join(HERE, "sample_daily.xml")


def sample_figure(code):
    """The sample's figure for one unit of `code`, as the page writes it."""
    with open(SAMPLE, "rb") as f:
        text = f.read().decode("windows-1251")
    valute = re.search(f"<CharCode>{code}</CharCode><Nominal>([0-9]+)</Nominal>.*?"
                       "<Value>([0-9,]+)</Value>", text)
    value = decimal.Decimal(valute.group(2).replace(",", ".")) / int(valute.group(1))
    return format(value.normalize(), "f")


def converter(mode, pid_file, url):
    """Stands in for the window: reads the page once, then ends or waits."""
    with open(pid_file, "w") as f:
        f.write(str(os.getpid()))
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
    page = opener.open(url, timeout=10).read().decode()
    for code in ("USD", "EUR"):
        if f"<b> {code} </b>{sample_figure(code)}<" not in page:
            print(f"check: no {code} {sample_figure(code)} in the page:\n{page}", flush=True)
            return 3
    print("check: the page carries the sample's figures", flush=True)
    if mode == "stay":
        time.sleep(600)
    return 0


def refused(port):
    with socket.socket() as s:
        s.settimeout(5)
        return s.connect_ex(("127.0.0.1", port)) != 0


def processes_naming(text):
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                if text.encode() in f.read():
                    found.append(pid)
        except OSError:
            pass
    return found


class TryPage(unittest.TestCase):
    # name, the check's mode, the signal and whom it reaches (None: the window
    # closes itself), the script's exit status
    ROWS = [
        ("window_closed", "close", None, False, 0),
        ("ctrl_c", "stay", signal.SIGINT, True, 130),
        ("terminal_closed", "stay", signal.SIGHUP, False, 129),
        ("terminated", "stay", signal.SIGTERM, False, 143),
    ]

    def run_row(self, mode, sig, to_group, status):
        with tempfile.TemporaryDirectory() as scratch:
            os.chmod(scratch, 0o755)  # nginx runs as nobody where the tests run as root
            pid_file = os.path.join(scratch, "converter.pid")
            env = dict(os.environ, RATES_PAGE_PROGRAM=BINARY, TMPDIR=scratch,
                       RATES_TRY_CONVERTER=f"{sys.executable} {os.path.abspath(__file__)} "
                                           f"--converter {mode} {pid_file}")
            script = subprocess.Popen(["bash", SCRIPT], env=env, stdout=subprocess.PIPE,
                                      stderr=subprocess.STDOUT, text=True,
                                      start_new_session=True)
            lines = []
            # A script that hangs without a word would hold the loop below:
            # killed, with all it started, after a bound.
            watchdog = threading.Timer(120, os.killpg, (script.pid, signal.SIGKILL))
            watchdog.start()
            try:
                for line in script.stdout:
                    lines.append(line)
                    if sig is not None and line.startswith("check: the page carries"):
                        if to_group:  # as a terminal's Ctrl+C reaches every foreground process
                            os.killpg(script.pid, sig)
                        else:
                            script.send_signal(sig)
                self.assertEqual(script.wait(timeout=60), status, "".join(lines))
            finally:
                watchdog.cancel()
                if script.poll() is None:
                    os.killpg(script.pid, signal.SIGKILL)
                    script.wait()
                script.stdout.close()
            out = "".join(lines)

            # The steps, the ports and the figures, as they were printed.
            for n in range(1, 7):
                self.assertIn(f"== [{n}/6] ", out)
            self.assertIn("check: the page carries the sample's figures", out)
            self.assertRegex(out, r'Press "Курсы"')
            self.assertIn(f"USD {sample_figure('USD')}, EUR {sample_figure('EUR')}, "
                          "official date 25.12.2026", out)
            folder = re.search(r"^Trying the rate page offline in (\S+)$", out, re.M).group(1)
            nginx_port = int(re.search(r"at http://127\.0\.0\.1:(\d+)/", out).group(1))
            source_port = int(re.search(r"https://127\.0\.0\.1:(\d+)/scripts/", out).group(1))
            self.assertIn(f"{folder} removed", out)

            # Nothing left behind.
            self.assertTrue(folder.startswith(scratch + "/"), folder)
            self.assertFalse(os.path.exists(folder), "the folder is left")
            self.assertEqual(os.listdir(scratch), ["converter.pid"])
            with open(pid_file) as f:
                self.assertFalse(os.path.exists(f"/proc/{f.read()}"), "the window still runs")
            self.assertEqual(processes_naming(folder), [], "processes of the run still run")
            self.assertTrue(refused(nginx_port), "nginx still listens")
            self.assertTrue(refused(source_port), "the source still listens")


def add_row(name, *row):
    setattr(TryPage, "test_" + name, lambda self: self.run_row(*row))


for each in TryPage.ROWS:
    add_row(*each)


if __name__ == "__main__":
    if sys.argv[1:2] == ["--converter"]:
        sys.exit(converter(*sys.argv[2:5]))
    SCRIPT = sys.argv.pop(1)
    BINARY = sys.argv.pop(1)
    unittest.main(verbosity=2)
