#!/usr/bin/env python3
"""The packaged units and nginx site, checked as the tools that run them do.

Usage: packaging_checks.py PACKAGING_FOLDER RATES_PAGE_BINARY [unittest arguments]

- Both units pass `systemd-analyze verify`, run on a copy whose ExecStart is
  the binary just built (verify needs it to exist), with the manual page the
  units name on MANPATH, so that Documentation= is checked too.
- The service's `systemd-analyze security` exposure is low.
- The sysusers.d entry creates the user the service runs as.
- The site passes `nginx -t` in a configuration that runs without root
  (nginx_test_config.py), as nobody where the tests run as root, on a loopback
  port chosen here.
"""

import os
import pwd
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import unittest

PACKAGING = sys.argv.pop(1)
BINARY = sys.argv.pop(1)
HERE = os.path.dirname(os.path.abspath(__file__))
INSTALLED_BINARY = "/usr/bin/rates-page"
# systemd-analyze's own scale: up to 3.9 is "OK".
MAX_EXPOSURE = 2.5


def packaged(name):
    with open(os.path.join(PACKAGING, name)) as f:
        return f.read()


class Units(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="rates-page-units.")
        self.addCleanup(shutil.rmtree, self.folder)
        service = packaged("rates-page.service")
        self.assertEqual(service.count(f"ExecStart={INSTALLED_BINARY} "), 1)
        for name, text in (("rates-page.service", service.replace(
                f"ExecStart={INSTALLED_BINARY} ", f"ExecStart={os.path.abspath(BINARY)} ")),
                           ("rates-page.timer", packaged("rates-page.timer"))):
            with open(os.path.join(self.folder, name), "w") as f:
                f.write(text)
        man1 = os.path.join(self.folder, "man", "man1")
        os.makedirs(man1)
        shutil.copy(os.path.join(PACKAGING, "rates-page.1"), man1)
        self.env = dict(os.environ, MANPATH=os.path.join(self.folder, "man"),
                        SYSTEMD_LOG_COLOR="0", SYSTEMD_PAGER="")

    def analyze(self, *args):
        return subprocess.run(["systemd-analyze", *args], env=self.env, capture_output=True,
                              text=True, timeout=120, cwd=self.folder)

    def test_units_verify(self):
        # The timer's unit is found beside it; every complaint counts, not only
        # those that set the exit status.
        run = self.analyze("verify", "rates-page.service", "rates-page.timer")
        self.assertEqual((run.returncode, run.stdout + run.stderr), (0, ""))

    def test_service_exposure_is_low(self):
        run = self.analyze("security", "--offline=yes", "--no-pager", "rates-page.service")
        self.assertEqual(run.returncode, 0, run.stderr)
        found = re.search(r"Overall exposure level for rates-page\.service: (\d+\.\d+) (\w+)",
                          run.stdout)
        self.assertIsNotNone(found, run.stdout)
        print(f"\nexposure {found.group(1)} {found.group(2)}", file=sys.stderr)
        self.assertLessEqual(float(found.group(1)), MAX_EXPOSURE, run.stdout)
        self.assertRegex(run.stdout, r"✓ User=/DynamicUser=\s+Service runs under a static "
                         r"non-root user identity")

    def test_sysusers_entry_makes_the_service_user(self):
        service = packaged("rates-page.service")
        user = re.search(r"^User=(\S+)$", service, re.M).group(1)
        self.assertIn(f"\nGroup={user}\n", service)
        root = os.path.join(self.folder, "root")
        os.makedirs(os.path.join(root, "etc"))
        # Where the package puts it, under a root of its own.
        conf = os.path.join(root, "usr", "lib", "sysusers.d")
        os.makedirs(conf)
        shutil.copy(os.path.join(PACKAGING, "sysusers.conf"), os.path.join(conf, "rates-page.conf"))
        run = subprocess.run(["systemd-sysusers", f"--root={root}", "rates-page.conf"],
                             capture_output=True, text=True, timeout=60)
        self.assertEqual(run.returncode, 0, run.stderr)
        with open(os.path.join(root, "etc", "passwd")) as f:
            entry = [line for line in f if line.startswith(user + ":")]
        self.assertEqual(len(entry), 1)
        uid, _, _, home, shell = entry[0].strip().split(":")[2:]
        self.assertLess(int(uid), 1000, "a system user")
        self.assertEqual(home, "/nonexistent")
        self.assertRegex(shell, r"/(nologin|false)$")


class Site(unittest.TestCase):
    def test_nginx_accepts_the_site(self):
        prefix = tempfile.mkdtemp(prefix="rates-page-nginx.")
        self.addCleanup(shutil.rmtree, prefix)
        pages = os.path.join(prefix, "pages")
        os.mkdir(pages)
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        conf = subprocess.run([sys.executable, os.path.join(HERE, "nginx_test_config.py"),
                               os.path.join(PACKAGING, "nginx-site"), pages, str(port), prefix],
                              capture_output=True, text=True, check=True).stdout.strip()
        # Without root: as nobody where the tests run as root.
        identity = {}
        if os.geteuid() == 0:
            nobody = pwd.getpwnam("nobody")
            for folder, _, files in os.walk(prefix):
                for name in [folder] + [os.path.join(folder, f) for f in files]:
                    os.chown(name, nobody.pw_uid, nobody.pw_gid)
            identity = dict(user=nobody.pw_uid, group=nobody.pw_gid, extra_groups=[])
        run = subprocess.run([os.environ.get("RATES_NGINX", "nginx"), "-t", "-p", prefix, "-e",
                              os.path.join(prefix, "error.log"), "-c", conf],
                             capture_output=True, text=True, timeout=60, **identity)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn("test is successful", run.stderr)
        self.assertNotRegex(run.stderr, r"\[(warn|emerg|alert|crit|error)\]")


if __name__ == "__main__":
    unittest.main(verbosity=2)
