"""Runs the built kest as a user would, with its own temporary index.

Environment (set by ctest): KEST_EXE, the program; KEST_RUNNER, a wrapper
that runs it (Wine in the Windows lane), empty otherwise; KEST_TEST_LANE,
"linux" or "windows"; KEST_TEST_PROGRAMS, the folder of the test programs.
"""

import os
import shutil
import signal
import sqlite3
import subprocess
import tempfile
import time
import unittest
from typing import NamedTuple

LANE = os.environ.get("KEST_TEST_LANE", "linux")
WINDOWS = LANE == "windows"
TIMEOUT = 120
# Where a systemd user manager builds its slices: below the cgroup it starts
# in. Managers of tests that run side by side would share app.slice, and the
# first to stop would kill the services of the others.
CGROUP_ROOTS = ["/sys/fs/cgroup/systemd", "/sys/fs/cgroup/unified", "/sys/fs/cgroup"]
NO_ROOTS = "kest: no roots registered yet. Add one with: kest add <path>"


class Result(NamedTuple):
    exit: int
    stdout: str
    stderr: str


def program_path(path):
    """A path as the program sees it: under Wine, the Z: drive maps "/"."""
    path = os.path.abspath(path)
    return "Z:" + path.replace("/", "\\") if WINDOWS else path


def command_line(executable, args, wrapper=()):
    runner = os.environ.get("KEST_RUNNER", "")
    return [*wrapper] + ([runner] if runner else []) + [executable, *args]


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as handle:
        handle.write(data.encode("utf-8") if isinstance(data, str) else data)


def run_on_terminal(pty, argv, env, stream="stdout"):
    """Runs a program with standard output (or the stream named) on a
    pseudo-terminal and the other one discarded; what it printed there."""
    leader, follower = pty.openpty()
    try:
        streams = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL, stream: follower}
        process = subprocess.Popen(argv, env=env, **streams)
        os.close(follower)
        follower = None
        chunks = []
        while True:
            try:
                chunk = os.read(leader, 65536)
            except OSError:  # EIO: the program closed the terminal
                break
            if not chunk:
                break
            chunks.append(chunk)
        process.wait(timeout=60)
        return b"".join(chunks).decode("utf-8", "replace")
    finally:
        if follower is not None:
            os.close(follower)
        os.close(leader)


def test_program(name):
    suffix = ".exe" if WINDOWS else ""
    return os.path.join(os.environ["KEST_TEST_PROGRAMS"], name + suffix)


class KestTestCase(unittest.TestCase):
    """Each test gets a fresh temporary folder and KEST_INDEX inside it."""

    def setUp(self):
        self.temp = tempfile.mkdtemp(prefix="kest-e2e-")
        self.addCleanup(shutil.rmtree, self.temp, ignore_errors=True)
        self.index = os.path.join(self.temp, "index", "index.db")
        self.env = dict(os.environ, KEST_INDEX=program_path(self.index))
        # What programs run through, such as nsenter into a namespace.
        self.wrapper = []

    def kest(self, *args):
        """Runs kest to its end: (exit, stdout, stderr). Whatever the suite feeds it,
        a failure reaches the user as a "kest: " line, never as a raw exception."""
        result = self.run_program(os.environ["KEST_EXE"], *args)
        self.assertNotIn("Unhandled exception", result.stderr)
        return result

    def errors(self, result):
        """Standard-error lines, without those Wine adds about its Z: drive."""
        return [line for line in result.stderr.splitlines() if not line.startswith("wine: ")]

    def text_folder(self, relative, files=1):
        """A folder under the test's temporary folder holding `files` text files f<i>.txt."""
        path = os.path.join(self.temp, relative)
        os.makedirs(path, exist_ok=True)
        for i in range(files):
            write(os.path.join(path, f"f{i}.txt"), f"text {i} of {relative}\n")
        return path

    def add(self, *folders):
        """Registers the folders with kest add, which must succeed."""
        result = self.kest("add", *[program_path(f) for f in folders])
        self.assertEqual(result.exit, 0, result)  # a failed add may say why on either stream

    def read_index(self, sql):
        """The rows of a query on the index (Python's SQLite cannot read its content table)."""
        db = sqlite3.connect(f"file:{self.index}?mode=ro", uri=True)
        try:
            return db.execute(sql).fetchall()
        finally:
            db.close()

    def sql(self, statement, *args):
        """Changes the index behind kest's back, to set up a state."""
        db = sqlite3.connect(self.index)
        try:
            db.execute(statement, args)
            db.commit()
        finally:
            db.close()

    def hold_index_writer(self):
        """Starts kest_writer_probe on the index and waits until it holds the writer; it
        lets go, writes one row and exits 0 once its standard input is closed."""
        holder = subprocess.Popen(command_line(test_program("kest_writer_probe"),
                                               [program_path(self.index)]),
                                  env=self.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  text=True)
        self.addCleanup(holder.stdout.close)
        self.addCleanup(holder.kill)
        self.assertEqual(holder.stdout.readline().strip(), "open")
        return holder

    def run_program(self, executable, *args):
        done = subprocess.run(command_line(executable, args, self.wrapper), env=self.env, capture_output=True,
                              text=True, encoding="utf-8", errors="replace", timeout=TIMEOUT)
        return Result(done.returncode, done.stdout, done.stderr)

    def start(self, executable, *args, **popen):
        """Starts a program with piped output and returns the Popen; `popen`
        adds to or overrides Popen's arguments (env, process_group)."""
        options = dict(env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                       encoding="utf-8", errors="replace")
        options.update(popen)
        process = subprocess.Popen(command_line(executable, args, self.wrapper), **options)
        self.addCleanup(self._reap, process)
        return process

    def wait_for_signal_handlers(self, process):
        """Linux: waits until the process catches SIGINT and SIGTERM, so a signal sent
        now reaches the program's own handling, however slowly it started."""
        wanted = (1 << (signal.SIGINT - 1)) | (1 << (signal.SIGTERM - 1))
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and process.poll() is None:
            with open(f"/proc/{process.pid}/status") as status:
                caught = next(int(line.split()[1], 16) for line in status
                              if line.startswith("SigCgt:"))
            if caught & wanted == wanted:
                return
            time.sleep(0.01)
        self.fail("the program never caught SIGINT and SIGTERM")

    @staticmethod
    def _reap(process):
        if process.poll() is None:
            process.kill()
        process.communicate()

    def start_user_manager(self):
        """Runs the rest of the test against a real systemd user manager.

        The manager runs in a private mount namespace with a tmpfs on
        /run/systemd (where systemd looks to see whether it is the init
        system) and XDG_RUNTIME_DIR and XDG_CONFIG_HOME in the test's folder;
        every program the test runs joins that namespace, so `systemctl
        --user` reaches this manager alone and the machine stays as it was.
        Skips the test, with the reason, where that is not possible.
        """
        if WINDOWS:
            self.skipTest("systemd user units are the POSIX scheduler")
        if os.geteuid() != 0:
            self.skipTest("a private mount namespace needs root")
        for tool in ["unshare", "nsenter", "systemctl", "/lib/systemd/systemd"]:
            if not shutil.which(tool):
                self.skipTest(tool + " is not installed")
        runtime = os.path.join(self.temp, "runtime")
        config = os.path.join(self.temp, "config")
        os.makedirs(runtime, mode=0o700)
        os.makedirs(config)
        self.env.update(XDG_RUNTIME_DIR=runtime, XDG_CONFIG_HOME=config)
        self.config_home = config
        # A cgroup of its own in each hierarchy (see CGROUP_ROOTS), best effort.
        own_cgroup = ("for root in " + " ".join(CGROUP_ROOTS) + "; do "
                      "case $(stat -f -c %T \"$root\" 2>/dev/null) in cgroupfs|cgroup2fs) "
                      "mkdir -p \"$root/kest-test-manager-$$\" && "
                      "echo $$ > \"$root/kest-test-manager-$$/cgroup.procs\" || true;; esac; "
                      "done; ")
        script = ("mount --make-rprivate / && mkdir -p /run/systemd && "
                  "mount -t tmpfs tmpfs /run/systemd && mkdir /run/systemd/system && "
                  + own_cgroup + "exec /lib/systemd/systemd --user")
        manager = subprocess.Popen(["unshare", "-m", "sh", "-c", script], env=self.env,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE, text=True)
        self.addCleanup(self._stop_manager, manager)
        # Joining a mount namespace moves to its root folder; stay where we are.
        self.wrapper = ["nsenter", "-t", str(manager.pid), "-m", "--wd=" + os.getcwd(), "--"]
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            if manager.poll() is not None:
                self.wrapper = []
                self.skipTest("cannot start a user manager in a private mount namespace: " +
                              manager.stderr.read().strip())
            state = self.run_program("systemctl", "--user", "is-system-running").stdout
            if state.split("\n")[0] in ("starting", "running", "degraded"):
                return
            time.sleep(0.05)
        self.fail("the systemd user manager did not start")

    @staticmethod
    def _stop_manager(manager):
        manager.terminate()
        try:
            manager.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            manager.kill()
            manager.communicate()
        for root in CGROUP_ROOTS:
            cgroup = os.path.join(root, "kest-test-manager-%d" % manager.pid)
            for folder, _, _ in sorted(os.walk(cgroup), key=lambda entry: -len(entry[0])):
                try:
                    os.rmdir(folder)
                except OSError:
                    pass


class QueryTestCase(KestTestCase):
    """A temporary folder "src" indexed with `kest add`; search and find share it."""

    FILES = {
        "alpha.txt": "needle in a haystack\nNeedle twice: needle\nnothing here\n",
        "notes/beta.md": "a.b literal\naxb other\nword needles\n",
        "notes/gamma.txt": "NEEDLE shouting\n",
        "src/code.py": "print('needle')\n",
        "docs/report.pdf": "%PDF-1.4 needle\n",
        "data/blob.dat": b"needle\x00\x01\x02binary",
    }

    def setUp(self):
        super().setUp()
        self.root = os.path.join(self.temp, "src")
        for relative, data in self.FILES.items():
            write(os.path.join(self.root, relative), data)

    def add(self, *folders):
        result = self.kest("add", *[program_path(f) for f in folders or [self.root]])
        self.assertEqual(result.exit, 0, result)

    def path(self, relative=""):
        """A path as the index stores it."""
        return program_path(os.path.join(self.root, relative) if relative else self.root)

    def assertFails(self, result, message, *more):
        self.assertEqual(result.exit, 2, result)
        self.assertEqual(result.stdout, "")
        self.assertEqual(self.errors(result), ["kest: " + message, *more])

    def piped_into_head(self, *args):
        """Runs kest with its output read by `head -1`, which exits after one line."""
        kest = subprocess.Popen(command_line(os.environ["KEST_EXE"], args), env=self.env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        head = subprocess.Popen(["head", "-1"], stdin=kest.stdout, stdout=subprocess.PIPE)
        kest.stdout.close()
        first = head.communicate(timeout=60)[0].decode("utf-8")
        error = kest.stderr.read().decode("utf-8", "replace")
        kest.stderr.close()
        return kest.wait(timeout=60), first, error

    def add_many_matching_files(self, count, lines):
        """A second root "many" whose files hold "needle" on every line."""
        folder = os.path.join(self.temp, "many")
        for i in range(count):
            write(os.path.join(folder, f"f{i:04}.txt"), ("needle " + "x" * 200 + "\n") * lines)
        self.add(folder)
        return folder
