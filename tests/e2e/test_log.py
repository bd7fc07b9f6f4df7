"""kest log: the runs the scheduled update logged, and the log's path."""

import os
import unittest

from kest import WINDOWS, KestTestCase, program_path, write

NONE_LOGGED = "No scheduled updates logged yet. Turn them on with: kest schedule"


def entry(minute, status, summary, *details):
    header = "2026-03-01 14:%02d:00  %-6s  %s" % (minute, status, summary)
    return "".join(line + "\n" for line in [header, *("    " + d for d in details)])


def shown(minute, status, summary, *details):
    """The entry as kest log prints it, line by line."""
    return entry(minute, status, summary, *details).splitlines()


class LogTest(KestTestCase):
    def setUp(self):
        super().setUp()
        self.log = os.path.join(os.path.dirname(self.index), "update.log")

    def test_without_a_log_nothing_is_shown(self):
        for args, notice in [([], NONE_LOGGED), (["--errors"], "No failed runs logged.")]:
            with self.subTest(args=args):
                result = self.kest("log", *args)
                self.assertEqual((result.exit, result.stdout, result.stderr), (0, "", notice + "\n"))
        write(self.log, "")
        self.assertEqual(self.kest("log").stderr, NONE_LOGGED + "\n")

    def test_last_runs_oldest_first_with_the_rotated_file_first(self):
        write(self.log + ".1", entry(0, "OK", "old one") + entry(1, "FAILED", "old failure", "cannot open x"))
        write(self.log, "garbage line\n    stray detail\n\n" + entry(2, "SKIP", "busy") +
              "2026-13-01 14:03:00  OK      bad month\n" + entry(4, "OK", "2 files", "d1", "d2") +
              entry(5, "FAILED", "new failure"))
        result = self.kest("log")
        self.assertEqual((result.exit, result.stderr), (0, ""))
        self.assertEqual(result.stdout.splitlines(),
                         shown(0, "OK", "old one") + shown(1, "FAILED", "old failure", "cannot open x") +
                         shown(2, "SKIP", "busy") + shown(4, "OK", "2 files", "d1", "d2") +
                         shown(5, "FAILED", "new failure"))
        result = self.kest("log", "-n", "2")
        self.assertEqual(result.stdout.splitlines(),
                         shown(4, "OK", "2 files", "d1", "d2") + shown(5, "FAILED", "new failure"))
        result = self.kest("log", "--errors", "--count", "1")
        self.assertEqual(result.stdout.splitlines(), shown(5, "FAILED", "new failure"))
        result = self.kest("log", "--errors", "-n", "3")
        self.assertEqual(result.stdout.splitlines(),
                         shown(1, "FAILED", "old failure", "cannot open x") + shown(5, "FAILED", "new failure"))
        if not WINDOWS:
            self.assertNotIn("\r", result.stdout)

    def test_count_must_be_positive_unless_only_the_path_is_asked_for(self):
        for count in ["0", "-1"]:
            with self.subTest(count=count):
                result = self.kest("log", "-n", count)
                self.assertEqual((result.exit, result.stdout, result.stderr),
                                 (2, "", "kest: --count must be at least 1\n"))
                result = self.kest("log", "--path", "--count", count)
                self.assertEqual((result.exit, result.stdout.splitlines()), (0, [program_path(self.log)]))
        self.assertFalse(os.path.exists(self.log))
        self.assertEqual(self.kest("log", "-n", "x").exit, 1)

    def test_a_log_that_is_a_folder_fails(self):
        os.makedirs(self.log)
        result = self.kest("log")
        self.assertEqual((result.exit, result.stdout), (1, ""))
        self.assertNotEqual(result.stderr, "")

    def test_the_schedule_status_shows_the_last_run(self):
        self.env["PATH"] = os.path.join(self.temp, "empty") if not WINDOWS else self.env["PATH"]
        cases = [
            (entry(7, "FAILED", "s", "d"), "Last run: 2026-03-01 14:07 FAILED (see: kest log --errors)"),
            (entry(8, "OK", "s", "d"), "Last run: 2026-03-01 14:08 OK with warnings (see: kest log)"),
            (entry(9, "SKIP", "s"), "Last run: 2026-03-01 14:09 SKIP"),
        ]
        for log, line in cases:
            with self.subTest(line=line):
                write(self.log, entry(0, "OK", "earlier") + log)
                result = self.kest("schedule", "--status")
                self.assertEqual(result.exit, 0)
                self.assertEqual(result.stdout.splitlines()[1:], [line])


if __name__ == "__main__":
    unittest.main()
