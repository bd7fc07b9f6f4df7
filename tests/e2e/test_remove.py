"""kest remove on real indexes: removed roots and their counts, paths that
are not roots, compaction, bad input, a second writer, an index of a newer
version, and Ctrl+C between two paths."""

import os
import re
import signal
import subprocess
import time
import unittest

from kest import WINDOWS, KestTestCase, Result, command_line, program_path, write

SEP = "\\" if WINDOWS else "/"
NOT_A_ROOT = "not a registered root (see kest roots)"
INTERRUPTED = "Interrupted. Roots listed before this point were removed."
COMPACTED = re.compile(r"^Compacting the index\.\.\.\rCompacted the index from "
                       r"[\d.]+ [KMG]?B to [\d.]+ [KMG]?B in (?:[\d.]+s|\d+ ms|\d+m \d\ds)$")


def inside(root):
    return (f"not a root; it's inside {program_path(root)}. Remove that root, or exclude the "
            "folder with a .gitignore")


class RemoveTestCase(KestTestCase):
    def lines(self, result):
        """Its standard-error lines, without those Wine adds about its Z: drive; a lone
        carriage return stays inside its line (see kest_in)."""
        lines = [line.rstrip("\r") for line in result.stderr.split("\n")]
        return [line for line in lines if line and not line.startswith("wine: ")]

    def roots(self):
        return [path for (path,) in self.read_index("select path from roots order by path_key")]

    def counts(self):
        """Rows left in the tables that a root's removal empties (the content
        table needs a newer SQLite than Python's; search shows it)."""
        return self.read_index("select (select count(*) from files), (select count(*) from dirs), "
                               "(select count(*) from volumes)")[0]

    def kest_in(self, folder, *args):
        """Runs kest in the folder; its output as it stands, a lone carriage return kept."""
        done = subprocess.run(command_line(os.environ["KEST_EXE"], args), env=self.env, cwd=folder,
                              capture_output=True, timeout=120)
        return Result(done.returncode, done.stdout.decode("utf-8", "replace"),
                      done.stderr.decode("utf-8", "replace"))


class RemoveTest(RemoveTestCase):
    def test_removes_a_root_with_its_rows_and_compacts_when_much_went(self):
        src = self.text_folder("src", files=30)
        notes = self.text_folder("notes", files=2)
        write(os.path.join(src, "sub", "deep.txt"), "deep\n")
        self.add(src, notes)
        size_before = os.path.getsize(self.index)

        result = self.kest_in(self.temp, "remove", program_path(src))
        self.assertEqual(result.exit, 0, result.stderr)
        self.assertEqual(result.stdout, "")
        lines = self.lines(result)
        self.assertEqual(lines[0], f"Removed {program_path(src)} (31 files)")
        # 31 removed against 2 left: compacted, the second line overwriting the first.
        self.assertEqual(len(lines), 2, lines)
        self.assertRegex(lines[1], COMPACTED)
        self.assertLessEqual(os.path.getsize(self.index), size_before)
        self.assertEqual(self.roots(), [program_path(notes)])
        self.assertEqual(self.counts()[:2], (2, 1))  # notes and its two files
        self.assertTrue(os.path.isdir(src), "files on disk are not touched")
        search = self.kest("search", "-l", "text")
        self.assertEqual(sorted(search.stdout.splitlines()),
                         [program_path(os.path.join(notes, f"f{i}.txt")) for i in range(2)])

        # The last root: nothing of it is left, not even its volume.
        result = self.kest("remove", program_path(notes))
        self.assertEqual(result.exit, 0, result.stderr)
        self.assertEqual(self.lines(result)[0], f"Removed {program_path(notes)} (2 files)")
        self.assertEqual(self.counts(), (0, 0, 0))

    def test_small_removal_does_not_compact(self):
        big = self.text_folder("big", files=10)
        small = self.text_folder("small", files=3)  # 3 * 3 < 10
        self.add(big, small)
        result = self.kest("remove", program_path(small))
        self.assertEqual(result.exit, 0, result.stderr)
        self.assertEqual(self.lines(result), [f"Removed {program_path(small)} (3 files)"])

    def test_a_root_however_it_is_typed_and_wherever_it_went(self):
        cases = ["trailing separator", "relative", "gone from disk", "indexing", "letter case"]
        folders = {case: self.text_folder(case.replace(" ", "_")) for case in cases}
        self.add(*folders.values())
        self.sql("update roots set state = 'indexing' where path = ?",
                         program_path(folders["indexing"]))
        os.rename(folders["gone from disk"], folders["gone from disk"] + "_moved")
        typed = {
            "trailing separator": program_path(folders["trailing separator"]) + SEP,
            "relative": os.path.join(os.curdir, "relative", os.pardir, "relative"),
            "gone from disk": program_path(folders["gone from disk"]),
            "indexing": program_path(folders["indexing"]),
            "letter case": program_path(folders["letter case"]).upper(),
        }
        for case in cases:
            with self.subTest(case):
                result = self.kest_in(self.temp, "remove", typed[case])
                root = program_path(folders[case])
                if case == "letter case" and not WINDOWS:
                    # Names are case-sensitive here: the upper-case folder is another one.
                    self.assertEqual(result.exit, 2, result.stderr)
                    self.assertEqual(self.lines(result), [f"kest: {root.upper()}: {NOT_A_ROOT}"])
                    self.assertIn(root, self.roots())
                    continue
                self.assertEqual(result.exit, 0, result.stderr)
                self.assertEqual(self.lines(result)[0], f"Removed {root} (1 file)")
                self.assertNotIn(root, self.roots())

    def test_paths_that_are_not_roots_are_explained_while_the_others_go_on(self):
        a = self.text_folder("a")
        b = self.text_folder("b")
        x, y = self.text_folder(os.path.join("c", "x")), self.text_folder(os.path.join("c", "y"))
        self.add(a, b, x, y)
        missing = os.path.join(a, "no", "such")
        result = self.kest("remove", program_path(a), program_path(missing),
                           program_path(os.path.join(self.temp, "c")), program_path(a),
                           program_path(os.path.join(self.temp, "elsewhere")), program_path(b))
        self.assertEqual(result.exit, 2, result.stderr)
        self.assertEqual(result.stdout, "")
        c = program_path(os.path.join(self.temp, "c"))
        self.assertEqual(self.lines(result)[:6], [
            f"Removed {program_path(a)} (1 file)",
            # Checked after the removal before it: a is no root any more.
            f"kest: {program_path(missing)}: {NOT_A_ROOT}",
            f"kest: {c}: not a root; it contains these roots {program_path(x)}, {program_path(y)}",
            f"kest: {program_path(a)}: {NOT_A_ROOT}",
            f"kest: {program_path(os.path.join(self.temp, 'elsewhere'))}: {NOT_A_ROOT}",
            f"Removed {program_path(b)} (1 file)",
        ])
        self.assertEqual(self.roots(), [program_path(x), program_path(y)])

        inner = os.path.join(x, "inner")
        result = self.kest("remove", program_path(inner))
        self.assertEqual((result.exit, self.lines(result)),
                         (2, [f"kest: {program_path(inner)}: {inside(x)}"]))
        self.assertEqual(self.roots(), [program_path(x), program_path(y)])

    def test_second_writer_makes_remove_fail_and_touch_nothing(self):
        src = self.text_folder("src")
        self.add(src)
        holder = self.hold_index_writer()
        result = self.kest("remove", program_path(src))
        self.assertEqual(result.exit, 2)
        self.assertEqual(self.lines(result), [
            f"kest: another kest process is updating the index ({program_path(self.index)}); "
            "try again when it finishes"])
        holder.stdin.close()
        self.assertEqual(holder.wait(timeout=60), 0)
        self.assertEqual(self.roots(), [program_path(src)])

    def test_index_of_a_newer_version_is_refused_and_left_alone(self):
        src = self.text_folder("src")
        self.add(src)
        self.sql("update meta set value = '3' where key = 'schema_version'")
        result = self.kest("remove", program_path(src))
        self.assertEqual(result.exit, 2)
        self.assertEqual(self.lines(result), [
            "kest: index schema version 3 is not supported by this Kest (expects 2); "
            "a newer Kest created it"])
        self.assertEqual(self.roots(), [program_path(src)])

    def test_missing_argument_is_a_parse_error(self):
        result = self.kest("remove")
        self.assertEqual(result.exit, 1)
        self.assertFalse(os.path.exists(self.index))

    @unittest.skipIf(WINDOWS, "Wine delivers Ctrl+C only through its console, where the command "
                     "cannot be held between two paths; a unit test checks the token there")
    def test_ctrl_c_between_paths_keeps_what_was_reported_and_starts_nothing_more(self):
        first, last = self.text_folder("first"), self.text_folder("last")
        self.add(first, last)
        # Lines enough to fill the pipe of standard error, which this test
        # does not read until it has sent SIGINT: the command cannot reach
        # the last path before the signal.
        long_paths = [os.path.join(self.temp, f"{i:03}" + "x" * 4000) for i in range(64)]
        process = subprocess.Popen(
            command_line(os.environ["KEST_EXE"], ["remove", first, *long_paths, last]),
            env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.addCleanup(self._reap, process)
        deadline = time.monotonic() + 60
        while first in self.roots():
            self.assertLess(time.monotonic(), deadline, "the first root was never removed")
            time.sleep(0.01)
        process.send_signal(signal.SIGINT)
        # The token is cancelled on kest's signal thread, a moment after the
        # signal; the command is still held by the full pipe meanwhile.
        time.sleep(1.0)
        _, stderr = process.communicate(timeout=60)
        self.assertEqual(process.returncode, 130, stderr[-500:])
        lines = stderr.split("\n")[:-1]
        self.assertEqual(lines[0], f"Removed {first} (1 file)")
        # The paths up to the signal, then none.
        reported = lines[1:-1]
        self.assertLess(len(reported), len(long_paths))
        self.assertEqual(reported, [f"kest: {p}: {NOT_A_ROOT}" for p in long_paths][:len(reported)])
        self.assertEqual(lines[-1], INTERRUPTED)
        self.assertEqual(self.roots(), [last])


if __name__ == "__main__":
    unittest.main()
