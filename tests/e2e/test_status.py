"""kest status: the index, its size and files, the schedule and each volume."""

import os
import shutil
import subprocess
import unittest

from kest import WINDOWS, QueryTestCase, command_line, program_path


class StatusTest(QueryTestCase):
    def setUp(self):
        super().setUp()
        # No scheduler to ask on Linux; Wine's schtasks finds no task either.
        self.env["PATH"] = os.path.join(self.temp, "empty") if not WINDOWS else self.env["PATH"]

    def status(self):
        result = self.kest("status")
        self.assertEqual(result.exit, 0, result.stderr)
        return result.stdout.splitlines()

    def test_without_an_index_two_lines_and_nothing_created(self):
        self.assertEqual(self.status(), ["Index:   " + program_path(self.index),
                                         "         (not created yet; run `kest add <path>`)"])
        self.assertFalse(os.path.exists(self.index))
        self.assertFalse(os.path.exists(os.path.dirname(self.index)))

    def test_report_of_one_root(self):
        self.add()
        result = self.kest("status")
        self.assertEqual(result.exit, 0)
        lines = result.stdout.splitlines()
        self.assertEqual(lines[0], "Index:   " + program_path(self.index))
        self.assertRegex(lines[1], r"^Size:    \d+\.\d KB$")
        self.assertEqual(lines[2], "Files:   4 with searchable text, 2 more by name only, in 1 root")
        self.assertRegex(lines[3], r"^Updated: \d{4}-\d\d-\d\d \d\d:\d\d$")
        self.assertEqual(lines[4], "Schedule: none (turn on with: kest schedule)")
        self.assertEqual(lines[5], "")
        self.assertRegex(lines[6], r"^Volume \S")
        self.assertEqual(lines[7], "  Roots:   " + self.path())
        self.assertEqual(lines[8], "  Journal: no position recorded")
        self.assertRegex(lines[9], r"^  Update:  \S")
        self.assertEqual(len(lines), 10, lines)
        if not WINDOWS:
            self.assertRegex(lines[9], r"^  Update:  rescan only: \w+ has no USN Journal$")
            # Without systemctl there is no task, and nothing to say about it.
            self.assertEqual(result.stderr.splitlines(), [])
            self.assertNotIn(b"\r", self.kest_bytes("status"))

    def test_interrupted_root_pending_names_and_missing_folders(self):
        self.add()
        self.sql("update roots set state = 'indexing', names_pending = 1")
        shutil.rmtree(self.root)
        lines = self.status()
        self.assertEqual(lines[3], "         (run `kest update` once to record the names of files whose "
                                   "content isn't indexed)")
        self.assertIn("  Roots:   " + self.path() + " (interrupted)", lines)
        self.assertEqual(lines[-1], "  Update:  volume not available (roots missing)")

    def test_without_roots_no_updated_line_and_no_volume(self):
        self.add()
        self.sql("delete from files")
        self.sql("delete from dirs")
        self.sql("delete from roots")
        lines = self.status()
        self.assertEqual(lines[2], "Files:   0 with searchable text, in 0 roots")
        self.assertEqual(lines[3:], ["Schedule: none (turn on with: kest schedule)"])

    def test_times_after_2262_as_roots_shows_them(self):
        self.add()
        # Noon UTC on 2300-01-01: that day or the next in every time zone.
        self.sql("update roots set updated_at = 10413835200000")
        self.assertRegex(self.status()[3], r"^Updated: 2300-01-0[12] \d\d:\d\d$")
        self.assertRegex(self.kest("roots").stdout, r"  updated 2300-01-0[12] \d\d:\d\d\n$")

    def test_a_log_that_cannot_be_read_is_reported_and_the_report_goes_on(self):
        self.add()
        os.makedirs(os.path.join(os.path.dirname(self.index), "update.log"))
        result = self.kest("status")
        self.assertEqual(result.exit, 0, result.stderr)
        lines = result.stdout.splitlines()
        self.assertEqual(lines[4], "Schedule: none (turn on with: kest schedule)")
        self.assertRegex(lines[-1], r"^  Update:  \S")
        self.assertTrue(any(line.startswith("kest: ") and "update.log" in line
                            for line in self.errors(result)), result.stderr)

    def test_the_size_is_the_main_file_alone(self):
        self.add()
        # Not the shared-memory file that status's own reading makes.
        line = self.status()[1]
        self.assertEqual(line, f"Size:    {os.path.getsize(self.index) / 1024:.1f} KB")

    def test_an_index_of_an_unsupported_version_fails(self):
        self.add()
        self.sql("update meta set value = '3' where key = 'schema_version'")
        result = self.kest("status")
        self.assertEqual((result.exit, result.stdout), (2, ""))
        self.assertRegex(result.stderr, r"^kest: .+\n$")

    def kest_bytes(self, *args):
        """Standard output as bytes, line ends untouched."""
        return subprocess.run(command_line(os.environ["KEST_EXE"], args, self.wrapper), env=self.env,
                              capture_output=True, timeout=120).stdout


if __name__ == "__main__":
    unittest.main()
