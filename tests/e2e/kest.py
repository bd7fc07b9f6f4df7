"""Runs the built kest as a user would, with its own temporary index.

Environment (set by ctest): KEST_EXE, the program; KEST_RUNNER, a wrapper
that runs it (Wine in the Windows lane), empty otherwise; KEST_TEST_LANE,
"linux" or "windows"; KEST_TEST_PROGRAMS, the folder of the test programs.
"""

import os
import shutil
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
