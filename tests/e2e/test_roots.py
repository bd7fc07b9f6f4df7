"""kest roots on real indexes: no index, the aligned listing, local times,
interrupted roots, a root that kest add is writing, and an index of a newer
version."""

import os
import re
import sqlite3
import time
import unittest

from kest import KestTestCase, program_path, write

NO_ROOTS_NOTICE = "No roots registered yet. Add one with: kest add <path>"
UPDATED = re.compile(r"updated (\d{4}-\d\d-\d\d \d\d:\d\d)$")


def interrupted(path):
    return f'interrupted: run `kest add "{path}"` to finish'


class RootsTest(KestTestCase):
    def test_no_index_and_no_roots_give_the_notice_and_create_nothing(self):
        result = self.kest("roots")
        self.assertEqual((result.exit, result.stdout), (0, ""))
        self.assertEqual(self.errors(result), [NO_ROOTS_NOTICE])
        self.assertFalse(os.path.exists(self.index))
        self.assertFalse(os.path.exists(os.path.dirname(self.index)))

        src = self.text_folder("src", 1)
        self.add(src)
        self.assertEqual(self.kest("remove", program_path(src)).exit, 0)
        result = self.kest("roots")
        self.assertEqual((result.exit, result.stdout), (0, ""))
        self.assertEqual(self.errors(result), [NO_ROOTS_NOTICE])

    def test_columns_line_up_and_each_root_shows_its_state(self):
        big = self.text_folder("big_root", 1200)
        one = self.text_folder("one", 1)
        stopped = self.text_folder("stopped", 3)
        write(os.path.join(one, "skipped.bin"), "\0\1\2\3")  # name only: not counted
        self.add(big, one, stopped)
        self.sql("update roots set state = 'indexing' where path = ?", program_path(stopped))

        result = self.kest("roots")
        self.assertEqual(result.exit, 0, result.stderr)
        self.assertEqual(self.errors(result), [])
        lines = result.stdout.splitlines()
        width = len(program_path(big))
        self.assertEqual([line[:width + 15] for line in lines], [
            program_path(big) + "  1,200 files  ",
            program_path(one).ljust(width) + "      1 file   ",
            program_path(stopped).ljust(width) + "      3 files  ",
        ])
        self.assertRegex(lines[0], UPDATED)
        self.assertRegex(lines[1], UPDATED)
        self.assertEqual(lines[2][width + 15:], interrupted(program_path(stopped)))

    def test_times_are_local_and_a_root_never_updated_shows_its_add(self):
        src = self.text_folder("src", 1)
        notes = self.text_folder("notes", 1)
        self.add(src, notes)
        # 2024-03-09 23:30 UTC, and an add at 2024-03-01 12:00 UTC never updated since.
        self.sql("update roots set updated_at = 1710027000000 where path = ?",
                      program_path(src))
        self.sql("update roots set added_at = 1709294400000, updated_at = null "
                      "where path = ?", program_path(notes))
        for zone, src_time, notes_time in [
            ("UTC0", "2024-03-09 23:30", "2024-03-01 12:00"),
            ("EET-2", "2024-03-10 01:30", "2024-03-01 14:00"),  # two hours ahead of UTC
            ("EST5", "2024-03-09 18:30", "2024-03-01 07:00"),
        ]:
            with self.subTest(zone):
                self.env["TZ"] = zone
                result = self.kest("roots")
                self.assertEqual(result.exit, 0, result.stderr)
                times = [UPDATED.search(line).group(1) for line in result.stdout.splitlines()]
                self.assertEqual(times, [notes_time, src_time])  # in key order

    def test_a_root_being_added_shows_as_interrupted_until_the_add_ends(self):
        tree = os.path.join(self.temp, "large")
        body = "".join(f"line {i} of a generated file with some words in it\n" for i in range(40))
        for d in range(40):
            for f in range(100):
                write(os.path.join(tree, f"d{d:03}", f"f{f:03}.txt"), f"{d} {f}\n{body}")
        adding = self.start(os.environ["KEST_EXE"], "add", program_path(tree))
        deadline = time.monotonic() + 60
        while True:
            self.assertLess(time.monotonic(), deadline, "the add never registered its root")
            self.assertIsNone(adding.poll(), "the add ended before its root was seen")
            if os.path.exists(self.index):
                try:
                    if self.read_index("select 1 from roots"):
                        break
                except sqlite3.OperationalError:  # the schema is being made
                    pass
            time.sleep(0.01)
        result = self.kest("roots")
        self.assertEqual(result.exit, 0, result.stderr)
        self.assertEqual(self.errors(result), [])
        self.assertTrue(result.stdout.rstrip().endswith(interrupted(program_path(tree))),
                        result.stdout)
        adding.communicate(timeout=120)
        self.assertEqual(adding.returncode, 0)
        result = self.kest("roots")
        self.assertRegex(result.stdout.rstrip(), r"  4,000 files  updated ")

    def test_index_of_a_newer_version_is_refused(self):
        self.add(self.text_folder("src", 1))
        self.sql("update meta set value = '3' where key = 'schema_version'")
        result = self.kest("roots")
        self.assertEqual((result.exit, result.stdout), (2, ""))
        self.assertEqual(self.errors(result), [
            "kest: index schema version 3 is not supported by this Kest (expects 2); "
            "a newer Kest created it"])


if __name__ == "__main__":
    unittest.main()
