#!/usr/bin/env python3
"""rates-page's refusals over the binary that https_rows.py's table does not
reach: the output (a FIFO, a device, a folder, a lock held, a short write, a
fault after the rename), the condition kept in the page, answers that are not
HTTP, a failing proxy, the limit that passed, signals, and rows in a private
mount namespace. Each checks the status, the one line, and the page kept byte
for byte (or replaced, where the row says so).

The loopback source, its CA and the sample documents are https_rows.py's.
Rows that need another user run the binary as nobody (setpriv) when the tests
run as root; rows that need a mount namespace skip, saying why, where unshare
is not allowed.

Usage: local_rows.py RATES_PAGE_BINARY [unittest arguments]
"""

import dataclasses
import email.utils
import fcntl
import os
import re
import resource
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import https_rows as base  # noqa: E402  (takes the binary from argv[1])

BINARY = base.BINARY
LOCK = base.LOCK
NOBODY = 65534
SOURCE_TIME = "Wed, 23 Dec 2026 18:00:00 GMT"


def strict_conditional(handler):
    """304 only to If-Modified-Since of exactly the time it serves."""
    if handler.headers.get("If-Modified-Since") == SOURCE_TIME:
        handler.send_response(304)
        handler.send_header("Content-Length", "0")
        handler.end_headers()
    else:
        handler.answer(200, base.GOOD, headers=[("Last-Modified", SOURCE_TIME)])


def raw(data):
    """Bytes as they are, no status line of ours, then the connection closes."""
    def route(handler):
        handler.close_connection = True
        handler.wfile.write(data)
        handler.wfile.flush()
    return route


def cut_short(handler):
    handler.close_connection = True
    handler.send_response(200)
    handler.send_header("Content-Type", "application/xml; charset=windows-1251")
    handler.send_header("Content-Length", str(len(base.GOOD)))
    handler.end_headers()
    handler.wfile.write(base.GOOD[:100])
    handler.wfile.flush()


base.ROUTES.update({
    "/strict-conditional": strict_conditional,
    "/http-0.9": raw(base.GOOD),
    "/garbage-status-line": raw(b"HTTP/1.1 2OO OK\r\nContent-Length: 3\r\n\r\nabc"),
    "/cut-short": cut_short,
    "/redirect-to-stall": base.redirect("/stall"),
    "/later": base.document(base.daily(date="26.12.2026")),
})


def running_as_root():
    return os.geteuid() == 0


def as_nobody(args):
    """The command as an unprivileged user, where the tests run as root."""
    if not running_as_root():
        return args
    return ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups",
            "--inh-caps=-all", *args]


def without_proxy():
    return {k: v for k, v in os.environ.items() if "proxy" not in k.lower()}


@dataclasses.dataclass
class Case:
    name: str
    status: int
    says: str  # the one line (stderr for a refusal, stdout for success)
    path: str = "/good"
    page_before: bytes | None = base.OLD_PAGE
    # None: the page is as it was; otherwise the official date written.
    written: str | None = None
    extra: tuple[str, ...] = ()
    # Changes the folder before the run; may return another output path.
    prepare: object = None
    env: dict | None = None
    nobody: bool = False
    file_size_limit: int | None = None
    folder_mode: int | None = None
    # Another host name for the loopback source, or "dead" for a port that
    # refuses connections.
    source: str | None = None
    # Whether the page before is asked about with the time its note carries.
    condition: bool = True


def make_fifo(ctx):
    os.unlink(ctx.page) if os.path.exists(ctx.page) else None
    os.mkfifo(ctx.page)


def make_folder(ctx):
    os.unlink(ctx.page) if os.path.exists(ctx.page) else None
    os.mkdir(ctx.page)


def device(_ctx):
    return "/dev/null"


def unreadable(ctx):
    os.chmod(ctx.page, 0)


def lock_file_made(ctx):
    open(os.path.join(ctx.out, LOCK), "wb").close()


class Proxies:
    """Filled in by setUpClass: a dead proxy's and a refusing proxy's address."""
    dead = None
    refusing = None


def proxy_env(which):
    def make():
        env = without_proxy()
        env["https_proxy"] = getattr(Proxies, which)
        return env
    return make


CASES = [
    Case("usage_keeps_the_page", 2, r"^rates-page: usage: unknown argument \"--insecure\"",
         extra=("--insecure",)),
    Case("output_is_a_fifo", 3, r"^rates-page: cannot read the page already written: .*: a FIFO, "
         r"not a regular file$", page_before=None, prepare=make_fifo),
    Case("output_is_a_device", 3, r"^rates-page: cannot read the page already written: "
         r"/dev/null: a device, not a regular file$", page_before=None, prepare=device),
    Case("output_is_a_folder", 3, r"^rates-page: cannot read the page already written: .*: "
         r"a folder, not a regular file$", page_before=None, prepare=make_folder),
    Case("page_unreadable", 3, r"^rates-page: cannot read the page already written: .*"
         r"Permission denied$", prepare=unreadable, nobody=True),
    Case("http_0_9_is_no_redirect", 14, r"^rates-page: transfer failed: not an HTTP answer "
         r"\(.*HTTP/0\.9.*\)$", path="/http-0.9"),
    Case("garbage_status_line_is_no_redirect", 14, r"^rates-page: transfer failed: not an HTTP "
         r"answer \(", path="/garbage-status-line"),
    Case("connection_dropped_in_the_answer", 14, r"^rates-page: transfer failed: ",
         path="/cut-short"),
    Case("stall_names_the_transfer_limit", 12, r"^rates-page: the source passed a time limit: "
         r"the transfer passed its limit of 1 s in all, 40 bytes of the answer received$",
         path="/stall", extra=("--test-transfer-ms", "1000")),
    Case("stall_after_a_redirect_names_the_transfer_limit", 12, r"^rates-page: the source passed "
         r"a time limit: the transfer passed its limit of 1\.5 s in all",
         path="/redirect-to-stall", extra=("--test-transfer-ms", "1500")),
    Case("source_unreachable_keeps_the_page", 10, r"^rates-page: cannot reach the source: ",
         source="dead"),
    Case("dead_proxy_is_named", 15, r"^rates-page: the proxy failed: no connection to the proxy "
         r"\"127\.0\.0\.1:\d+\": ", env=proxy_env("dead")),
    Case("proxy_refusing_the_tunnel_is_named", 15, r"^rates-page: the proxy failed: the proxy "
         r"\"127\.0\.0\.1:\d+\" refused the tunnel to the source: HTTP 403$",
         env=proxy_env("refusing"), source="localhost"),
    Case("short_write_of_the_page", 50, r"^rates-page: page not written: .*index\.html\.tmp\."
         r"\w{6}: File too large$", file_size_limit=256),
    Case("lock_cannot_be_made", 50, r"^rates-page: page not written: lock .*index\.html\.lock: "
         r"Permission denied$", nobody=True, folder_mode=0o555),
    Case("temporary_cannot_be_made", 50, r"^rates-page: page not written: temporary file in .*: "
         r"Permission denied$", nobody=True, folder_mode=0o555, prepare=lock_file_made),
    # The one refusal after the rename: a folder that can be written but not
    # opened for its fsync.
    Case("fsync_of_the_folder_fails_after_the_rename", 50, r"^rates-page: page not written: "
         r"fsync of .*: Permission denied \(the new page is in place, but a crash may lose it\)$",
         nobody=True, folder_mode=0o333, written="25.12.2026"),
    # Pages not ours ask no condition, so the /conditional source's 304 never
    # keeps them: each is replaced.
    Case("garbage_page_replaced", 0, r"^rates-page: wrote ", path="/conditional",
         page_before=b"\x00garbage\xff" * 20, written="25.12.2026"),
    Case("source_time_far_ahead_asks_no_condition", 0, r"^rates-page: wrote ",
         path="/conditional", written="25.12.2026", condition=False,
         page_before=re.sub(rb"Last-Modified of the source: [^>]*-->",
                            b"Last-Modified of the source: Thu, 01 Jan 2099 00:00:00 GMT -->",
                            base.OLD_PAGE)),
    Case("page_without_the_source_time_replaced", 0, r"^rates-page: wrote ",
         path="/conditional", page_before=base.OLD_PAGE.split(b"<!--")[0],
         written="25.12.2026"),
]


class Context:
    def __init__(self, out):
        self.out = out
        self.page = os.path.join(out, "index.html")


class Local(base.Loopback):
    """The loopback source, a dead proxy and a refusing one, and the checks."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # nobody must reach the CA and the folders below.
        os.chmod(cls.folder, 0o755)
        dead = socket.socket()
        dead.bind(("127.0.0.1", 0))  # bound, never listening: connections are refused
        cls.dead = dead
        Proxies.dead = f"http://127.0.0.1:{dead.getsockname()[1]}"
        cls.proxy = base.ConnectProxy()  # refuses CONNECT to anything but 127.0.0.1
        threading.Thread(target=cls.proxy.serve_forever, daemon=True).start()
        Proxies.refusing = f"http://127.0.0.1:{cls.proxy.server_address[1]}"

    @classmethod
    def tearDownClass(cls):
        cls.proxy.shutdown()
        cls.proxy.server_close()
        cls.dead.close()
        super().tearDownClass()

    def new_folder(self):
        out = tempfile.mkdtemp(prefix="out.", dir=self.folder)
        os.chmod(out, 0o755)
        return Context(out)

    def source_url(self, path, host="127.0.0.1"):
        port = self.servers["host"].server_address[1]
        return f"https://{host}:{port}{path}"

    def binary(self, ctx, path="/good", extra=(), host="127.0.0.1", output=None):
        return [BINARY, "--source", self.source_url(path, host), "--output",
                output or ctx.page, "--ca-file", os.path.join(self.folder, "ca.pem"), *extra]

    def check_one_line(self, run, status, says):
        stdout, stderr = run.stdout.decode(errors="replace"), run.stderr.decode(errors="replace")
        context = f"\nexit {run.returncode}\nstdout: {stdout}\nstderr: {stderr}"
        if os.environ.get("ROWS_SHOW"):
            print(f"\n  {run.returncode} {stderr or stdout}", end="")
        self.assertEqual(run.returncode, status, context)
        said = stderr if status else stdout
        self.assertEqual(said.count("\n"), 1, "one line" + context)
        self.assertRegex(said.rstrip("\n"), says, context)
        if status == 0:
            self.assertEqual(stderr, "", context)

    def check_kept(self, ctx, page_before):
        self.assertEqual(sorted(set(os.listdir(ctx.out)) - {LOCK}),
                         [] if page_before is None else ["index.html"], "nothing else left")
        if page_before is not None:
            with open(ctx.page, "rb") as f:
                self.assertEqual(f.read(), page_before, "the page as it was")
            self.assertEqual(os.stat(ctx.page).st_mtime, base.OLD_PAGE_TIME)

    def check_written(self, ctx, date):
        self.assertEqual(sorted(set(os.listdir(ctx.out)) - {LOCK}), ["index.html"])
        with open(ctx.page, "rb") as f:
            self.assertIn(f"<b> DATE </b>{date}<".encode(), f.read())

    def write_page(self, ctx, page):
        with open(ctx.page, "wb") as f:
            f.write(page)
        os.utime(ctx.page, (base.OLD_PAGE_TIME, base.OLD_PAGE_TIME))



class LocalRows(Local):
    """One test per row of CASES."""

    def run_case(self, case):
        ctx = self.new_folder()
        if case.page_before is not None:
            self.write_page(ctx, case.page_before)
        output = case.prepare(ctx) if case.prepare else None
        if case.nobody and running_as_root():
            for name in [ctx.out] + [os.path.join(ctx.out, n) for n in os.listdir(ctx.out)]:
                os.chown(name, NOBODY, NOBODY)
        if case.folder_mode is not None:
            os.chmod(ctx.out, case.folder_mode)
        args = self.binary(ctx, case.path, case.extra, host=case.source or "127.0.0.1",
                           output=output)
        if case.source == "dead":
            args[2] = Proxies.dead.replace("http://", "https://") + "/"
        if case.nobody:
            args = as_nobody(args)

        def limit_file_size():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (case.file_size_limit,) * 2)

        server = self.servers["host"]
        first = len(server.requests)
        try:
            run = subprocess.run(args, capture_output=True, timeout=60,
                                 env=case.env() if case.env else without_proxy(),
                                 preexec_fn=limit_file_size if case.file_size_limit else None)
        finally:
            os.chmod(ctx.out, 0o755)
        self.check_one_line(run, case.status, case.says)
        for _, headers in server.requests[first:first + 1]:
            self.assertEqual(headers.get("If-Modified-Since"),
                             base.condition_of(case.page_before) if case.condition else None)
        if output is not None:
            self.assertFalse(os.path.exists(output + ".lock"), "nothing made beside " + output)
        if case.prepare in (make_fifo, make_folder):
            self.assertEqual(sorted(set(os.listdir(ctx.out)) - {LOCK}), ["index.html"])
        elif case.written:
            self.check_written(ctx, case.written)
        else:
            self.check_kept(ctx, case.page_before)


class Runs(Local):
    """Rows of more than one run, or of a run held at a point."""

    def start(self, ctx, path="/good", extra=()):
        return subprocess.Popen(self.binary(ctx, path, extra), stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, env=without_proxy())

    def wait_stopped(self, process):
        """Until the run stops itself (SIGSTOP) with its temporary file complete."""
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            with open(f"/proc/{process.pid}/stat") as f:
                if f.read().rsplit(")", 1)[1].split()[0] == "T":
                    return
            time.sleep(0.02)
        process.kill()
        self.fail("the run never reached its rename")

    def temporaries(self, ctx):
        return [n for n in os.listdir(ctx.out) if re.fullmatch(r"index\.html\.tmp\.\w{6}", n)]

    def finish(self, process):
        stdout, stderr = process.communicate(timeout=60)
        return subprocess.CompletedProcess(process.args, process.returncode, stdout, stderr)

    def test_condition_is_the_sources_own_time_kept_in_the_page(self):
        ctx = self.new_folder()
        self.check_one_line(subprocess.run(self.binary(ctx, "/strict-conditional"),
                                           capture_output=True, timeout=60, env=without_proxy()),
                            0, r"^rates-page: wrote ")
        # The file's time says nothing: a clock far ahead, or far behind.
        for local in (4102444800, 0):
            os.utime(ctx.page, (local, local))
            with open(ctx.page, "rb") as f:
                written = f.read()
            self.check_one_line(subprocess.run(self.binary(ctx, "/strict-conditional"),
                                               capture_output=True, timeout=60,
                                               env=without_proxy()),
                                0, r"^rates-page: the source is unchanged; .* kept$")
            with open(ctx.page, "rb") as f:
                self.assertEqual(f.read(), written)
        self.assertEqual(self.servers["host"].requests[-1][1].get("If-Modified-Since"),
                         SOURCE_TIME)

    def test_a_run_waits_for_the_lock_then_refuses(self):
        ctx = self.new_folder()
        self.write_page(ctx, base.OLD_PAGE)
        with open(os.path.join(ctx.out, LOCK), "wb") as held:
            fcntl.flock(held, fcntl.LOCK_EX)
            run = subprocess.run(self.binary(ctx, extra=("--test-lock-ms", "300")),
                                 capture_output=True, timeout=60, env=without_proxy())
            self.check_one_line(run, 51, r"^rates-page: another run is writing the page: .*"
                                r"index\.html\.lock is still held after 0\.3 s$")
            self.check_kept(ctx, base.OLD_PAGE)
            # Let go within the wait: the run goes on.
            process = self.start(ctx, extra=("--test-lock-ms", "20000"))
            time.sleep(0.5)
            self.assertIsNone(process.poll(), "the run waits")
            fcntl.flock(held, fcntl.LOCK_UN)
            self.check_one_line(self.finish(process), 0, r"^rates-page: wrote ")

    def test_two_runs_at_once_never_roll_the_page_back(self):
        # The newer document's run holds the page at its rename; the older
        # one's run, started then, must read the newer page before it judges.
        ctx = self.new_folder()
        self.write_page(ctx, base.OLD_PAGE)
        newer = self.start(ctx, "/later", ("--test-stop-before-rename",))
        self.wait_stopped(newer)
        older = self.start(ctx, "/good", ("--test-lock-ms", "20000"))
        time.sleep(0.5)
        os.kill(newer.pid, signal.SIGCONT)
        self.check_one_line(self.finish(newer), 0, r"official date 26\.12\.2026$")
        self.check_one_line(self.finish(older), 42, r"^rates-page: older than the page already "
                            r"written: the document is dated 25\.12\.2026, the page 26\.12\.2026")
        self.check_written(ctx, "26.12.2026")

    def test_sigterm_removes_the_temporary_file(self):
        ctx = self.new_folder()
        self.write_page(ctx, base.OLD_PAGE)
        process = self.start(ctx, extra=("--test-stop-before-rename",))
        self.wait_stopped(process)
        self.assertEqual(len(self.temporaries(ctx)), 1)
        os.kill(process.pid, signal.SIGTERM)
        os.kill(process.pid, signal.SIGCONT)
        self.assertEqual(self.finish(process).returncode, -signal.SIGTERM)
        self.check_kept(ctx, base.OLD_PAGE)

    def test_the_next_run_removes_what_a_killed_run_left(self):
        ctx = self.new_folder()
        self.write_page(ctx, base.OLD_PAGE)
        process = self.start(ctx, extra=("--test-stop-before-rename",))
        self.wait_stopped(process)
        process.kill()
        self.finish(process)
        left = self.temporaries(ctx)
        self.assertEqual(len(left), 1)
        # Not ours, though alike: kept.
        for name in ("index.html.tmp.short", "index.html.backup", "other.tmp.abcdef"):
            open(os.path.join(ctx.out, name), "wb").close()
        run = subprocess.run(self.binary(ctx, "/server-error"), capture_output=True, timeout=60,
                             env=without_proxy())
        self.check_one_line(run, 20, r"^rates-page: the source answered: HTTP 500 ")
        self.assertEqual(sorted(os.listdir(ctx.out)),
                         sorted(["index.html", LOCK, "index.html.tmp.short", "index.html.backup",
                                 "other.tmp.abcdef"]))
        with open(ctx.page, "rb") as f:
            self.assertEqual(f.read(), base.OLD_PAGE)

    def test_connect_limit_named_as_such(self):
        # A listener whose queue is full drops the SYN: the connection hangs.
        with socket.socket() as full:
            full.bind(("127.0.0.1", 0))
            full.listen(0)
            fillers = []
            for _ in range(4):
                filler = socket.socket()
                filler.setblocking(False)
                filler.connect_ex(full.getsockname())
                fillers.append(filler)
            time.sleep(0.2)
            try:
                ctx = self.new_folder()
                self.write_page(ctx, base.OLD_PAGE)
                run = subprocess.run(
                    [BINARY, "--source", f"https://127.0.0.1:{full.getsockname()[1]}/",
                     "--output", ctx.page, "--test-connect-ms", "500"],
                    capture_output=True, timeout=60, env=without_proxy())
            finally:
                for filler in fillers:
                    filler.close()
        self.check_one_line(run, 12, r"^rates-page: the source passed a time limit: no "
                            r"connection within the connection's limit of 0\.5 s$")
        self.check_kept(ctx, base.OLD_PAGE)

    def test_no_proxy_skips_the_proxy(self):
        for no_proxy in ("127.0.0.1", "localhost,127.0.0.1", "127.0.0.0/8", "*", ".localhost"):
            with self.subTest(no_proxy=no_proxy):
                ctx = self.new_folder()
                env = without_proxy()
                env.update(https_proxy=Proxies.dead, no_proxy=no_proxy)
                host = "localhost" if no_proxy == ".localhost" else "127.0.0.1"
                run = subprocess.run(self.binary(ctx, host=host), capture_output=True,
                                     timeout=60, env=env)
                self.check_one_line(run, 0, r"^rates-page: wrote ")
        for no_proxy in ("127.0.0.2", "10.0.0.0/8", "host", "0.0.1"):
            with self.subTest(no_proxy=no_proxy):
                ctx = self.new_folder()
                env = without_proxy()
                env.update(https_proxy=Proxies.dead, NO_PROXY=no_proxy)
                run = subprocess.run(self.binary(ctx), capture_output=True, timeout=60, env=env)
                self.check_one_line(run, 15, r"^rates-page: the proxy failed: ")

    def test_help_answers_before_the_other_checks(self):
        for args in (["--help", "--source", "http://127.0.0.1/"], ["--insecure", "--help"],
                     ["--output", "/dev/null", "--help"]):
            with self.subTest(args=args):
                run = subprocess.run([BINARY, *args], capture_output=True, timeout=60)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertTrue(run.stdout.startswith(b"Usage: rates-page "), run.stdout)
                self.assertEqual(run.stderr, b"")


def unshare_command():
    """unshare with a private mount namespace (with a user namespace where
    that is what lets this user have one), or the reason there is none."""
    for command in (["unshare", "-m", "--propagation", "private"],
                    ["unshare", "-r", "-m", "--propagation", "private"]):
        try:
            if subprocess.run([*command, "true"], capture_output=True, timeout=30).returncode == 0:
                return command, None
        except FileNotFoundError:
            return None, "no unshare on this machine"
    return None, "this machine allows no private mount namespace (unshare -m, unshare -rm)"


class MountNamespace(Local):
    """Rows in a private mount namespace: what is mounted there is seen by the
    run alone and goes with it."""

    def setUp(self):
        self.unshare, reason = unshare_command()
        if self.unshare is None:
            self.skipTest(reason)

    def in_namespace(self, script, *args):
        return subprocess.run([*self.unshare, "sh", "-c", script, "sh", *args],
                              capture_output=True, timeout=60, env=without_proxy())

    def test_temporary_made_in_the_pages_own_folder_a_mount_of_its_own(self):
        # The folder is a tmpfs of its own: a temporary made anywhere else
        # could not be renamed into it.
        ctx = self.new_folder()
        results = tempfile.mkdtemp(prefix="results.", dir=self.folder)
        old = os.path.join(results, "old")
        with open(old, "wb") as f:
            f.write(base.OLD_PAGE)
        script = ('out=$1 results=$2; shift 2; mount -t tmpfs -o size=1m,mode=0755 tmpfs "$out" &&'
                  ' cp "$results/old" "$out/index.html" || exit 99; "$@"; rc=$?;'
                  ' ls -A "$out" > "$results/list"; cp "$out/index.html" "$results/page"; exit $rc')
        run = self.in_namespace(script, ctx.out, results, *self.binary(ctx))
        self.assertNotEqual(run.returncode, 99, run.stderr)
        self.check_one_line(run, 0, r"^rates-page: wrote ")
        with open(os.path.join(results, "list")) as f:
            self.assertEqual(sorted(f.read().split()), ["index.html", LOCK])
        with open(os.path.join(results, "page"), "rb") as f:
            self.assertIn(b"<b> DATE </b>25.12.2026<", f.read())
        self.assertEqual(os.listdir(ctx.out), [], "the tmpfs went with the namespace")

    def test_ca_file_alone_is_trusted(self):
        # The system's folder of certificates, in this namespace, trusts the
        # source's CA; given another CA file, the run must not trust it still.
        certs = tempfile.mkdtemp(prefix="certs.", dir=self.folder)
        shutil.copy(os.path.join(self.folder, "ca.pem"), os.path.join(certs, "rates-test.pem"))
        shutil.copy(os.path.join(self.folder, "ca.pem"),
                    os.path.join(certs, "ca-certificates.crt"))
        subprocess.run(["openssl", "rehash", certs], check=True, capture_output=True)
        other = os.path.join(self.folder, "other-ca.pem")
        subprocess.run(["openssl", "req", "-x509", "-new", "-newkey", "ec", "-pkeyopt",
                        "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                        os.path.join(self.folder, "other-ca.key"), "-out", other, "-days", "2",
                        "-subj", "/CN=rates-page other test CA"], check=True, capture_output=True)
        script = 'certs=$1; shift; mount --bind "$certs" /etc/ssl/certs || exit 99; exec "$@"'
        ctx = self.new_folder()
        system = [a for a in self.binary(ctx) if a not in ("--ca-file", os.path.join(
            self.folder, "ca.pem"))]
        run = self.in_namespace(script, certs, *system)
        self.assertNotEqual(run.returncode, 99, run.stderr)
        self.check_one_line(run, 0, r"^rates-page: wrote ")  # the folder trusts the source
        ctx = self.new_folder()
        self.write_page(ctx, base.OLD_PAGE)
        run = self.in_namespace(script, certs, *system, "--ca-file", other)
        self.check_one_line(run, 11, r"^rates-page: TLS with the source failed: ")
        self.check_kept(ctx, base.OLD_PAGE)


def add_case(case):
    setattr(LocalRows, "test_" + case.name, lambda self: self.run_case(case))


for each in CASES:
    add_case(each)


if __name__ == "__main__":
    if sys.argv[1:] == ["MountNamespace"]:
        _, why = unshare_command()
        if why:
            print("skipped:", why)
            sys.exit(77)  # ctest's SKIP_RETURN_CODE
    unittest.main(verbosity=2)
