"""Names that hold control characters: shown escaped where a terminal shows
them, so a crafted name cannot drive it, and kept byte for byte where the
output goes to a pipe or a file, so that `-l | xargs` gets the real names."""

import os
import pty
import select
import shutil
import subprocess
import tty
import unittest

from kest import WINDOWS, KestTestCase, command_line, write

ROOT = "tree\x07\x1b[2J"
NAME = "a\x1b]0;pwned\x07\r\nfake\x7f\u009b.txt"
ROOT_SHOWN = "tree\\a\\x1b[2J"
NAME_SHOWN = "a\\x1b]0;pwned\\a\\r\\nfake\\x7f\\u009b.txt"
MISSING = "gone\x1bx"
MISSING_SHOWN = "gone\\x1bx"
# Two runs as the scheduled update logs them, control characters escaped;
# kest log shows each line of an entry on a line of its own.
LOGGED_RUN = ("2026-03-01 14:00:00  OK      / via rescan (no USN Journal): 0 added, 0 changed, "
              "0 removed in 1 ms\n"
              "    warning: root folder {root} is missing; its files stay indexed until it's back "
              "or removed\n")
LOGGED_FAILURE = "2026-03-01 14:15:00  FAILED  {index}: the disk is full\n    SqliteError\n"


@unittest.skipIf(WINDOWS, "Windows names cannot hold control characters below U+0020")
class ControlCharactersInNamesTest(KestTestCase):
    def setUp(self):
        super().setUp()
        self.root = os.path.join(self.temp, ROOT)
        write(os.path.join(self.root, NAME), "needle\n")
        result = self.kest("add", self.root)
        self.assertEqual(result.exit, 0, result.stderr)
        self.env = dict(self.env, TERM="xterm", NO_COLOR="1")

    def on_terminals(self, *args):
        """Runs kest with each stream on a pseudo-terminal that passes bytes
        unchanged: (exit, stdout, stderr) as text."""
        streams = [pty.openpty(), pty.openpty()]
        for leader, follower in streams:
            tty.setraw(follower)
        process = subprocess.Popen(command_line(os.environ["KEST_EXE"], args), env=self.env,
                                   stdout=streams[0][1], stderr=streams[1][1])
        self.addCleanup(self._reap, process)
        output = {}
        for leader, follower in streams:
            os.close(follower)
            output[leader] = b""
        open_leaders = list(output)
        while open_leaders:
            for leader in select.select(open_leaders, [], [], 60)[0]:
                try:
                    chunk = os.read(leader, 65536)
                except OSError:  # EIO: the program closed the terminal
                    chunk = b""
                if chunk:
                    output[leader] += chunk
                else:
                    open_leaders.remove(leader)
                    os.close(leader)
        texts = [output[leader].decode("utf-8") for leader, _ in streams]
        return process.wait(timeout=60), texts[0], texts[1]

    def piped(self, *args):
        """Runs kest with both streams piped: (exit, stdout, stderr) as bytes."""
        done = subprocess.run(command_line(os.environ["KEST_EXE"], args), env=self.env,
                              capture_output=True, timeout=120)
        return done.returncode, done.stdout, done.stderr

    def test_a_terminal_shows_them_escaped_a_pipe_gets_the_bytes(self):
        root_shown = os.path.join(self.temp, ROOT_SHOWN)
        file_shown = os.path.join(root_shown, NAME_SHOWN)
        file = os.fsencode(os.path.join(self.root, NAME))
        missing = os.path.join(self.root, MISSING)
        logged = LOGGED_RUN.format(root=root_shown), LOGGED_FAILURE.format(index=self.index)
        write(os.path.join(os.path.dirname(self.index), "update.log"), "".join(logged))
        # command: (stdout shown on a terminal, standard-error line shown, the same piped)
        cases = {
            ("search", "-l", "needle"): (file_shown + "\n", "", file + b"\n", b""),
            ("search", "needle"): (file_shown + ":1:1:needle\n", "", file + b":1:1:needle\n", b""),
            ("find", "fake"): (file_shown + "\n", "", file + b"\n", b""),
            ("add", missing): ("", os.path.join(root_shown, MISSING_SHOWN), b"", os.fsencode(missing)),
            ("log",): (logged[0] + logged[1], "", (logged[0] + logged[1]).encode(), b""),
            ("log", "--errors"): (logged[1], "", logged[1].encode(), b""),
        }
        for args, (stdout_shown, error_shown, stdout_piped, error_piped) in cases.items():
            with self.subTest(args=args):
                exit_code, stdout, stderr = self.on_terminals(*args)
                self.assertEqual(stdout, stdout_shown)
                self.assertIn(error_shown, stderr)
                self.assertNotIn("\x07", stdout + stderr)
                self.assertEqual(stdout.count("\x1b") + stderr.count("\x1b"), 0)
                piped_exit, stdout, stderr = self.piped(*args)
                self.assertEqual((piped_exit, stdout), (exit_code, stdout_piped))
                self.assertIn(error_piped, stderr)

        exit_code, stdout, _ = self.on_terminals("roots")
        self.assertEqual(exit_code, 0)
        self.assertTrue(stdout.startswith(root_shown + "  "), repr(stdout))
        _, stdout, _ = self.piped("roots")
        self.assertTrue(stdout.startswith(os.fsencode(self.root) + b"  "), repr(stdout))

    def test_every_report_that_names_a_root_escapes_it_on_a_terminal(self):
        other = os.path.join(self.temp, "other\x1b[2Jx")
        write(os.path.join(other, "b.txt"), "text\n")
        gone = os.path.join(self.temp, "gone\x1b]0;t\x07")
        write(os.path.join(gone, "c.txt"), "text\n")
        self.assertEqual(self.kest("add", gone).exit, 0)
        shutil.rmtree(gone)
        shown = {path: path.replace("\x1b", "\\x1b").replace("\x07", "\\a")
                 for path in (self.root, other, gone)}
        # (command, its stream, the text naming a root): run in this order on
        # terminals, then piped; each add is undone by the remove after it.
        steps = [
            (("add", other), 2, "Added {other}: 1 file"),
            (("add", other), 2, "{other}: already"),
            (("remove", other), 2, "Removed {other} (1 file)"),
            (("status",), 1, "  Roots:   {gone}, {root}\n"),
            (("update",), 2, "  warning: root folder {gone} is missing"),
        ]
        for mode in ("terminal", "pipe"):
            for args, stream, text in steps:
                with self.subTest(mode=mode, args=args):
                    names = {"other": other, "gone": gone, "root": self.root}
                    if mode == "terminal":
                        exit_code, *output = self.on_terminals(*args)
                        names = {key: shown[path] for key, path in names.items()}
                        self.assertNotIn("\x07", "".join(output))
                        self.assertNotIn("\x1b", "".join(output))
                        self.assertIn(text.format(**names), output[stream - 1])
                    else:
                        exit_code, *output = self.piped(*args)
                        self.assertIn(os.fsencode(text.format(**names)), output[stream - 1])
                    self.assertEqual(exit_code, 0, output)

    def test_colour_wraps_the_escaped_name(self):
        self.env.pop("NO_COLOR")
        _, stdout, _ = self.on_terminals("search", "-l", "needle")
        self.assertEqual(stdout, "\x1b[35m" + os.path.join(self.temp, ROOT_SHOWN, NAME_SHOWN) + "\x1b[0m\n")
