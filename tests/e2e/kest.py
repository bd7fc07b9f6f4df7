"""Runs the built kest as a user would, with its own temporary index.

Environment (set by ctest): KEST_EXE, the program; KEST_RUNNER, a wrapper
that runs it (Wine in the Windows lane), empty otherwise; KEST_TEST_LANE,
"linux" or "windows"; KEST_TEST_PROGRAMS, the folder of the test programs.
"""

import os
import shutil
import sqlite3
import subprocess
import tempfile
import unittest
from typing import NamedTuple

LANE = os.environ.get("KEST_TEST_LANE", "linux")
WINDOWS = LANE == "windows"
TIMEOUT = 120
NO_ROOTS = "kest: no roots registered yet. Add one with: kest add <path>"


class Result(NamedTuple):
    exit: int
    stdout: str
    stderr: str


def program_path(path):
    """A path as the program sees it: under Wine, the Z: drive maps "/"."""
    path = os.path.abspath(path)
    return "Z:" + path.replace("/", "\\") if WINDOWS else path


def command_line(executable, args):
    runner = os.environ.get("KEST_RUNNER", "")
    return ([runner] if runner else []) + [executable, *args]


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as handle:
        handle.write(data.encode("utf-8") if isinstance(data, str) else data)


def run_on_terminal(pty, argv, env):
    """Runs a program with standard output on a pseudo-terminal; what it printed there."""
    leader, follower = pty.openpty()
    try:
        process = subprocess.Popen(argv, env=env, stdout=follower, stderr=subprocess.DEVNULL)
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

    def kest(self, *args):
        """Runs kest to its end: (exit, stdout, stderr)."""
        return self.run_program(os.environ["KEST_EXE"], *args)

    def errors(self, result):
        """Standard-error lines, without those Wine adds about its Z: drive."""
        return [line for line in result.stderr.splitlines() if not line.startswith("wine: ")]

    def run_program(self, executable, *args):
        done = subprocess.run(command_line(executable, args), env=self.env, capture_output=True,
                              text=True, encoding="utf-8", errors="replace", timeout=TIMEOUT)
        return Result(done.returncode, done.stdout, done.stderr)

    def start(self, executable, *args):
        """Starts a program with piped output and returns the Popen."""
        process = subprocess.Popen(command_line(executable, args), env=self.env,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                   encoding="utf-8", errors="replace")
        self.addCleanup(self._reap, process)
        return process

    @staticmethod
    def _reap(process):
        if process.poll() is None:
            process.kill()
        process.communicate()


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
        self.assertEqual(result.exit, 0, result.stderr)

    def path(self, relative=""):
        """A path as the index stores it."""
        return program_path(os.path.join(self.root, relative) if relative else self.root)

    def sql(self, statement, *args):
        db = sqlite3.connect(self.index)
        try:
            db.execute(statement, args)
            db.commit()
        finally:
            db.close()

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
