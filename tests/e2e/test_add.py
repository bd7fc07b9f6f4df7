"""kest add on real folders: report lines, nesting within one command, bad
input, a second writer, Ctrl+C during a walk, and the progress line."""

import fcntl
import os
import pty
import re
import select
import signal
import sqlite3
import struct
import subprocess
import termios
import time
import unittest

from kest import WINDOWS, KestTestCase, command_line, program_path, test_program, write

TIP = ("Tip: add more folders the same way, or several at once: kest add " +
       ("C:\\src D:\\notes" if WINDOWS else "~/src ~/notes"))
NOTE = ("  Note: this volume has no USN Journal, so `kest update` will rescan this root "
        "instead of reading changes.")
SUMMARY = re.compile(r"^(Added|Finished) (.+): ([\d,]+) files? \([\d.]+ [KMG]?B\) indexed"
                     r"(, [\d,]+ unchanged)?(, [\d,]+ by name only)?(, [\d,]+ removed)?"
                     r" in (?:[\d.]+s|\d+ ms|\d+m \d\ds)$")
SEP = "\\" if WINDOWS else "/"
# Files enough that indexing them takes well over the progress line's 250 ms
# and leaves time to interrupt the walk.
LARGE_FOLDERS, LARGE_FILES = 40, 100


def interrupted(path):
    return f'Interrupted. Work so far is saved; run `kest add "{path}"` again to finish.'


class AddTestCase(KestTestCase):
    def folder(self, relative, files=("a.txt",)):
        """A folder under the test's temporary folder holding a few text files."""
        path = os.path.join(self.temp, relative)
        os.makedirs(path, exist_ok=True)
        for name in files:
            write(os.path.join(path, name), f"text of {name} in {relative}\n")
        return path

    def large_tree(self, folders=LARGE_FOLDERS):
        path = os.path.join(self.temp, "large")
        body = "".join(f"line {i} of a generated file with some words in it\n" for i in range(40))
        for d in range(folders):
            for f in range(LARGE_FILES):
                write(os.path.join(path, f"d{d:03}", f"f{f:03}.txt"), f"{d} {f}\n{body}")
        return path

    def assertSummary(self, line, verb, root, files):
        match = SUMMARY.match(line)
        self.assertIsNotNone(match, line)
        self.assertEqual((match.group(1), match.group(2)), (verb, program_path(root)))
        self.assertEqual(int(match.group(3).replace(",", "")), files, line)

    def roots(self):
        """(path, state) of every registered root, read beside the running writer."""
        db = sqlite3.connect(f"file:{self.index}?mode=ro", uri=True)
        try:
            return db.execute("select path, state from roots order by path_key").fetchall()
        finally:
            db.close()


class AddTest(AddTestCase):
    def test_first_add_reports_and_tips_and_a_second_finds_it_registered(self):
        src = self.folder("src", ["a.txt", "b.md", os.path.join("sub", "c.txt")])
        result = self.kest("add", program_path(src))
        self.assertEqual(result.exit, 0, result.stderr)
        self.assertEqual(result.stdout, "")
        lines = self.errors(result)
        self.assertSummary(lines[0], "Added", src, 3)
        self.assertEqual(lines[-1], TIP)
        self.assertTrue(set(lines[1:-1]) <= {NOTE}, lines)
        self.assertNotIn("scanned", result.stderr)  # no progress line when redirected

        again = self.kest("add", program_path(src) + SEP)
        self.assertEqual(again.exit, 0)
        self.assertEqual(self.errors(again), [
            f"{program_path(src)}{SEP}: already registered; nothing to do"])

    def test_each_folder_of_one_command_gets_its_own_report(self):
        top = self.folder("top")
        inner = self.folder(os.path.join("top", "inner"))
        other = self.folder("other")
        spaced = self.folder("my notes 'quoted'" + ("" if WINDOWS else ' "double"'))
        file = os.path.join(other, "a.txt")
        missing = os.path.join(self.temp, "missing")
        typed = [program_path(p) for p in
                 [inner, missing, top, inner, file, top + SEP, spaced + SEP, spaced]]
        typed.insert(2, "")  # an unset shell variable names no folder either
        result = self.kest("add", *typed)
        self.assertEqual(result.exit, 2, result.stderr)
        self.assertEqual(result.stdout, "")
        lines = [line for line in self.errors(result) if line != NOTE]
        self.assertEqual(len(lines), 10, lines)
        self.assertSummary(lines[0], "Added", inner, 1)
        self.assertEqual(lines[1], f"kest: {typed[1]}: folder not found")
        self.assertEqual(lines.pop(2), "kest: : folder not found")
        del typed[2]
        self.assertSummary(lines[2], "Added", top, 1)
        self.assertEqual(lines[3], f"  Merged roots now inside it: {program_path(inner)}")
        self.assertEqual(lines[4], f"{typed[3]}: already covered by {program_path(top)}; nothing to do")
        self.assertEqual(lines[5], f"kest: {typed[4]}: is a file; add the folder that contains it")
        self.assertEqual(lines[6], f"{typed[5]}: already registered; nothing to do")
        self.assertSummary(lines[7], "Added", spaced, 1)
        self.assertEqual(lines[8], f"{typed[7]}: already registered; nothing to do")
        self.assertEqual(self.roots(), [(program_path(spaced), "ready"),
                                        (program_path(top), "ready")])
        self.assertNotIn(TIP, result.stderr)

        # A later add of another folder does not tip either: there are roots already.
        later = self.kest("add", program_path(other))
        self.assertEqual(later.exit, 0, later.stderr)
        self.assertNotIn(TIP, later.stderr)

    def test_second_writer_makes_add_fail_and_touch_nothing(self):
        src = self.folder("src")
        holder = self.hold_index_writer()
        result = self.kest("add", program_path(src))
        self.assertEqual(result.exit, 2)
        self.assertEqual(result.stdout, "")
        self.assertEqual(self.errors(result), [
            f"kest: another kest process is updating the index ({program_path(self.index)}); "
            "try again when it finishes"])
        holder.stdin.close()
        self.assertEqual(holder.wait(timeout=60), 0)
        self.assertEqual(self.roots(), [])

    def test_ctrl_c_during_a_walk_leaves_the_root_for_the_next_add_to_finish(self):
        tree = self.large_tree()
        typed = program_path(tree) + SEP
        if WINDOWS:
            exit_code, text = self.interrupt_in_console("add", typed)
        else:
            process = self.start(os.environ["KEST_EXE"], "add", typed)
            self.wait_for_root_state("indexing", process)
            process.send_signal(signal.SIGINT)
            _, text = process.communicate(timeout=60)
            exit_code = process.returncode
        self.assertEqual(exit_code, 130, text)
        # A console wraps long lines.
        self.assertIn(interrupted(typed), re.sub(r"[\r\n]", "", text) if WINDOWS else text)
        self.assertEqual(self.roots(), [(program_path(tree), "indexing")])

        result = self.kest("add", program_path(os.path.join(tree, "d001")))
        self.assertEqual(result.exit, 0, result.stderr)
        match = SUMMARY.match(self.errors(result)[0])
        self.assertIsNotNone(match, result.stderr)
        self.assertEqual((match.group(1), match.group(2)), ("Finished", program_path(tree)))
        self.assertEqual(self.roots(), [(program_path(tree), "ready")])

    def test_kill_during_a_bulk_fill_leaves_an_index_that_checks_and_resumes(self):
        # Files enough that the fill runs well past its first commits with
        # FTS5's merging turned off.
        folders = 3 * LARGE_FOLDERS
        tree = self.large_tree(folders)
        process = self.start(os.environ["KEST_EXE"], "add", program_path(tree))
        self.wait_for(lambda: self.merge_settings().get("automerge") == 0, process,
                      "the fill's merge settings")
        process.kill()
        process.wait(timeout=60)
        self.assertEqual(self.merge_settings(), {"automerge": 0, "crisismerge": 64})

        check = self.run_program(test_program("kest_index_check"), program_path(self.index))
        self.assertEqual(check.stdout.strip(), "ok", check)
        self.assertEqual(self.merge_settings(), {"automerge": 4, "crisismerge": 16})

        result = self.kest("add", program_path(tree))
        self.assertEqual(result.exit, 0, result.stderr)
        self.assertEqual(SUMMARY.match(self.errors(result)[0]).group(1), "Finished", result.stderr)
        self.assertEqual(self.roots(), [(program_path(tree), "ready")])
        found = self.kest("search", "-l", "-F", "of a generated file")
        self.assertEqual(len(found.stdout.splitlines()), folders * LARGE_FILES)
        check = self.run_program(test_program("kest_index_check"), program_path(self.index))
        self.assertEqual(check.stdout.strip(), "ok", check)

    def merge_settings(self):
        """FTS5's stored merge settings of the content table, read beside the writer."""
        db = sqlite3.connect(f"file:{self.index}?mode=ro", uri=True)
        try:
            return dict(db.execute("select k, v from content_config "
                                   "where k in ('automerge', 'crisismerge')"))
        except sqlite3.DatabaseError:  # the schema is being made
            return {}
        finally:
            db.close()

    def wait_for(self, condition, process, what):
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and process.poll() is None:
            if os.path.exists(self.index) and condition():
                return
            time.sleep(0.01)
        self.fail(f"kest ended or timed out before {what}")

    def wait_for_root_state(self, state, process):
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and process.poll() is None:
            if os.path.exists(self.index):
                try:
                    if any(s == state for _, s in self.roots()):
                        return
                except sqlite3.OperationalError:  # the schema is being made
                    pass
            time.sleep(0.01)
        self.fail(f"no root in state {state}")

    def interrupt_in_console(self, *args):
        """Under Wine: runs kest on a pseudo-terminal and types Ctrl+C once the root is registered."""
        master, slave = pty.openpty()
        self.addCleanup(os.close, master)
        process = subprocess.Popen(command_line(os.environ["KEST_EXE"], args), env=self.env,
                                   stdin=slave, stdout=slave, stderr=slave, start_new_session=True)
        os.close(slave)
        self.addCleanup(self._reap, process)
        output = self.read_console(master, process, lambda: self.root_registered())
        os.write(master, b"\x03")
        output += self.read_console(master, process, lambda: process.poll() is not None)
        text = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", output).decode(errors="replace")
        return process.returncode, text

    def root_registered(self):
        try:
            return os.path.exists(self.index) and bool(self.roots())
        except sqlite3.OperationalError:
            return False

    def read_console(self, master, process, until):
        output = b""
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline:
            if until():
                return output
            if select.select([master], [], [], 0.05)[0]:
                try:
                    output += os.read(master, 65536)
                except OSError:  # the program closed the console
                    process.wait(timeout=60)
        self.fail("kest did not get there: " + repr(output[-2000:]))


@unittest.skipIf(WINDOWS, "Wine draws its console itself, with escape sequences of its own")
class ProgressLineTest(AddTestCase):
    COLUMNS = 60

    def run_on_terminal(self, *args):
        """Runs kest with standard error on a pseudo-terminal: (exit, stdout, terminal bytes)."""
        master, slave = pty.openpty()
        self.addCleanup(os.close, master)
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, self.COLUMNS, 0, 0))
        process = subprocess.Popen(command_line(os.environ["KEST_EXE"], args), env=self.env,
                                   stdout=subprocess.PIPE, stderr=slave)
        os.close(slave)
        self.addCleanup(self._reap, process)
        output = b""
        while True:
            if select.select([master], [], [], 0.1)[0]:
                try:
                    chunk = os.read(master, 65536)
                except OSError:
                    break
                if not chunk:
                    break
                output += chunk
            elif process.poll() is not None:
                break
        stdout = process.stdout.read()
        return process.wait(timeout=60), stdout, output.decode("utf-8")

    def test_line_is_drawn_cut_to_the_width_and_cleared_before_each_report(self):
        tree = self.large_tree()
        exit_code, stdout, text = self.run_on_terminal("add", program_path(tree))
        self.assertEqual(exit_code, 0, text)
        self.assertEqual(stdout, b"")
        self.assertRegex(text, r"\rscanned [\d,]+ \u00b7 indexed ")
        # Each drawing starts with a carriage return, is at most 59 characters,
        # and is drawn over or cleared before anything else is written: a
        # report never continues the progress line.
        drawings = list(re.finditer(r"\r(scanned[^\r\n]*)", text))
        for drawing in drawings:
            self.assertLessEqual(len(drawing.group(1)), self.COLUMNS - 1, drawing.group(1))
            after = text[drawing.end():]
            self.assertRegex(after, r"^\r(scanned|( +)\r)", repr(after[:100]))
        self.assertIn("Added ", text)
        # The pty turns "\n" into "\r\n".
        self.assertTrue(text.rstrip().endswith(TIP), repr(text[-300:]))


if __name__ == "__main__":
    unittest.main()
