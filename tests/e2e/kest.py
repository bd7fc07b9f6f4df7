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


def test_program(name):
    suffix = ".exe" if WINDOWS else ""
    return os.path.join(os.environ["KEST_TEST_PROGRAMS"], name + suffix)


def write(path, text):
    """Writes a UTF-8 text file, making the folders above it."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as handle:
        handle.write(text)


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
        self.assertEqual(result.exit, 0, result.stderr)

    @staticmethod
    def stderr_lines(result):
        """Standard-error lines, without those Wine adds about its Z: drive."""
        return [line for line in result.stderr.splitlines() if not line.startswith("wine: ")]

    def read_index(self, sql):
        """The rows of a query on the index (Python's SQLite cannot read its content table)."""
        db = sqlite3.connect(f"file:{self.index}?mode=ro", uri=True)
        try:
            return db.execute(sql).fetchall()
        finally:
            db.close()

    def write_index(self, sql, *parameters):
        """Changes the index behind kest's back, to set up a state."""
        db = sqlite3.connect(self.index)
        try:
            db.execute(sql, parameters)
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
