"""kest update on real folders: edits, renames and deletes brought in so that
search and find answer as after a fresh add, the scheduled run and its log
entries, bad input, a second writer, and a kill in the middle."""

import os
import re
import shutil
import signal
import sqlite3
import subprocess
import time
import unittest

from kest import NO_ROOTS, WINDOWS, KestTestCase, command_line, program_path, test_program, write

SUMMARY = re.compile(r"^(.+) via (rescan \(.+\)|USN Journal(?: \(unprivileged\))?): ([\d,]+) added, "
                     r"([\d,]+) changed, ([\d,]+) removed(?:, ([\d,]+) moved)? in (?:[\d.]+s|\d+ ms|\d+m \d\ds)$")
LOG_HEADER = re.compile(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  (\S+) *  (.*)$")
BUSY = "index busy (another kest command is running); next run will catch up"


class UpdateTestCase(KestTestCase):
    def setUp(self):
        super().setUp()
        self.root = os.path.join(self.temp, "tree")
        self.log = os.path.join(self.temp, "index", "update.log")
        for i in range(6):
            write(os.path.join(self.root, f"dir{i % 2}", f"file{i}.txt"), f"needle {i}\nhay {i}\n")
        write(os.path.join(self.root, "picture.png"), "needle in a picture\n")

    def add(self):
        result = self.kest("add", program_path(self.root))
        self.assertEqual(result.exit, 0, result.stderr)

    def answers(self, env=None):
        """What search and find say about the tree."""
        saved, self.env = self.env, env or self.env
        try:
            search = self.kest("search", "needle")
            find = self.kest("find", "file")
        finally:
            self.env = saved
        return sorted(search.stdout.splitlines()), sorted(find.stdout.splitlines())

    def fresh_answers(self):
        env = dict(self.env, KEST_INDEX=program_path(os.path.join(self.temp, "fresh", "index.db")))
        subprocess.run(command_line(os.environ["KEST_EXE"], ["add", program_path(self.root)]), env=env,
                       capture_output=True, timeout=120, check=True)
        return self.answers(env)

    def change_the_tree(self):
        write(os.path.join(self.root, "dir0", "file0.txt"), "needle edited, longer now\n")
        os.rename(os.path.join(self.root, "dir1", "file1.txt"), os.path.join(self.root, "dir1", "renamed1.txt"))
        os.remove(os.path.join(self.root, "dir0", "file2.txt"))
        write(os.path.join(self.root, "dir2", "file9.txt"), "needle new\n")

    def big_tree(self, folders, files, word, lines):
        """Files big<d>/f<f>.txt, each beginning "<word> <d> <f>"."""
        for d in range(folders):
            for f in range(files):
                write(os.path.join(self.root, f"big{d}", f"f{f}.txt"), f"{word} {d} {f}\n" + "words\n" * lines)

    def entries(self):
        """(status, summary, details) of every entry in the update log."""
        entries = []
        with open(self.log, encoding="utf-8", newline="") as log:
            text = log.read()
        self.assertTrue(text.endswith("\r\n" if WINDOWS else "\n"), repr(text))
        for line in text.splitlines():
            if line.startswith("    "):
                entries[-1][2].append(line.strip())
            else:
                match = LOG_HEADER.match(line)
                self.assertIsNotNone(match, line)
                entries.append((match.group(1), match.group(2), []))
        return entries

    def sql(self, *statements):
        db = sqlite3.connect(self.index)
        try:
            for statement in statements:
                db.execute(statement)
            db.commit()
        finally:
            db.close()


class UpdateTest(UpdateTestCase):
    def test_changes_on_disk_reach_search_and_find_as_after_a_fresh_add(self):
        self.add()
        self.change_the_tree()
        result = self.kest("update")
        self.assertEqual(result.exit, 0, result.stderr)
        self.assertEqual(result.stdout, "")
        lines = self.errors(result)
        self.assertEqual(len(lines), 1, lines)
        match = SUMMARY.match(lines[0])
        self.assertIsNotNone(match, lines[0])
        self.assertEqual([int(match.group(n)) for n in (3, 4, 5)], [2, 1, 2])
        self.assertEqual(self.answers(), self.fresh_answers())

    def test_the_scheduled_run_logs_one_entry_per_run_and_writes_nothing_to_the_console(self):
        result = self.kest("update", "--scheduled")
        self.assertEqual((result.exit, result.stdout, self.errors(result)), (0, "", []))
        self.assertFalse(os.path.exists(self.index))
        self.assertEqual(self.entries(), [("SKIP", "no roots registered yet (kest add <path>)", [])])

        self.add()
        self.change_the_tree()
        result = self.kest("update", "--scheduled", "--rescan")
        self.assertEqual((result.exit, result.stdout, self.errors(result)), (0, "", []))
        status, summary, details = self.entries()[-1]
        self.assertEqual((status, details), ("OK", []))
        match = SUMMARY.match(summary)
        self.assertIsNotNone(match, summary)
        self.assertNotIn("--rescan", summary)  # --scheduled ignores it
        self.assertEqual(self.answers(), self.fresh_answers())

        self.sql("update volumes set guid_path = 'another volume'")
        result = self.kest("update", "--scheduled")
        self.assertEqual(result.exit, 2, result.stderr)
        self.assertEqual(self.entries()[-1], ("FAILED", "no volume available",
                                              [f"volume not available (roots: {program_path(self.root)}); skipped"]))
        self.assertEqual(len(self.entries()), 3)

    def test_an_unavailable_volume_is_skipped_with_exit_code_2(self):
        self.add()
        self.sql("update volumes set guid_path = 'another volume'")
        result = self.kest("update")
        self.assertEqual(result.exit, 2)
        self.assertEqual(self.errors(result),
                         [f"kest: volume not available (roots: {program_path(self.root)}); skipped"])

    def test_without_an_index_or_without_roots(self):
        result = self.kest("update")
        self.assertEqual((result.exit, self.errors(result)), (2, [NO_ROOTS]))
        self.assertFalse(os.path.exists(self.index))

        self.add()
        self.sql("delete from files", "delete from dirs", "delete from roots", "delete from volumes")
        result = self.kest("update")
        self.assertEqual((result.exit, self.errors(result)),
                         (0, ["No roots registered yet. Add one with: kest add <path>"]))
        result = self.kest("update", "--scheduled")
        self.assertEqual(result.exit, 0)
        self.assertEqual(self.entries(), [("OK", "no roots registered yet", [])])

    def test_a_busy_index(self):
        self.add()
        holder = subprocess.Popen(command_line(test_program("kest_writer_probe"), [program_path(self.index)]),
                                  env=self.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.addCleanup(holder.stdout.close)
        self.addCleanup(holder.kill)
        self.assertEqual(holder.stdout.readline().strip(), "open")
        result = self.kest("update")
        self.assertEqual(result.exit, 2)
        self.assertEqual(self.errors(result), [
            f"kest: another kest process is updating the index ({program_path(self.index)}); "
            "try again when it finishes"])
        result = self.kest("update", "--scheduled")
        self.assertEqual((result.exit, self.errors(result)), (0, []))
        self.assertEqual(self.entries(), [("SKIP", BUSY, [])])
        holder.stdin.close()
        self.assertEqual(holder.wait(timeout=60), 0)

    @unittest.skipIf(WINDOWS, "Windows refuses to delete a held lock file")
    def test_a_deleted_lock_file_lets_no_second_update_in(self):
        self.add()
        self.change_the_tree()
        # An open write transaction stops the first update at its first
        # write, with the writer held, until the test ends it.
        blocker = sqlite3.connect(self.index, isolation_level=None)
        self.addCleanup(blocker.close)
        blocker.execute("begin immediate")
        first = self.start(os.environ["KEST_EXE"], "update")
        lock = self.index + ".lock"
        self.wait_for_flock(first.pid, lock)
        os.remove(lock)
        second = self.kest("update")
        blocker.execute("rollback")
        _, stderr = first.communicate(timeout=120)
        self.assertEqual(first.returncode, 0, stderr)
        self.assertEqual((second.exit, self.errors(second)), (2, [
            f"kest: another kest process is updating the index ({program_path(self.index)}); "
            "try again when it finishes"]))
        self.assertEqual(self.answers(), self.fresh_answers())

    def wait_for_flock(self, pid, path):
        """Waits until the process holds an flock on the file at the path."""
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            if os.path.exists(path):
                inode = f":{os.stat(path).st_ino}"
                with open("/proc/locks") as locks:
                    for fields in (line.split() for line in locks):
                        if fields[1:2] == ["FLOCK"] and fields[4] == str(pid) and fields[5].endswith(inode):
                            return
            time.sleep(0.01)
        self.fail(f"process {pid} never locked {path}")

    def test_a_log_that_cannot_be_written_ends_the_scheduled_run_without_a_crash(self):
        os.makedirs(self.log)
        result = self.kest("update", "--scheduled")
        self.assertEqual(result.exit, 1)
        self.assertTrue(any("cannot write" in line for line in self.errors(result)), result.stderr)

    def run_as_nobody(self):
        """Root lists every folder: kest runs as nobody instead, on files it owns."""
        if os.geteuid() != 0:
            return
        if not shutil.which("setpriv"):
            self.skipTest("setpriv is not installed")
        for folder, _, files in os.walk(self.temp):
            for name in [folder, *(os.path.join(folder, f) for f in files)]:
                os.chown(name, 65534, 65534)
        self.wrapper = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"]

    @unittest.skipIf(WINDOWS, "access rights of POSIX folders")
    def test_a_root_folder_that_cannot_be_listed_keeps_its_files_with_a_warning(self):
        self.run_as_nobody()
        self.add()
        stored = self.read_index("select count(*) from files")
        os.chmod(self.root, 0)
        self.addCleanup(os.chmod, self.root, 0o755)
        result = self.kest("update")
        self.assertEqual(result.exit, 0, result.stderr)
        lines = self.errors(result)
        self.assertEqual([int(n) for n in SUMMARY.match(lines[0]).group(3, 4, 5)], [0, 0, 0], lines)
        self.assertEqual(lines[1:], [f"  warning: root folder {self.root} cannot be read (permission "
                                     "denied); its files stay indexed until it can be read or is removed"])
        self.assertEqual(self.read_index("select count(*) from files"), stored)
        self.assertEqual(self.read_index("select state from roots"), [("ready",)])

    @unittest.skipIf(WINDOWS, "access rights of POSIX folders")
    def test_a_folder_below_a_root_that_cannot_be_listed_is_reported_as_add_reports_it(self):
        self.run_as_nobody()
        self.add()
        shut = os.path.join(self.root, "dir1")
        os.chmod(shut, 0)
        self.addCleanup(os.chmod, shut, 0o755)
        line = "1 folders could not be read (access denied or removed) and were skipped"
        result = self.kest("update", "--rescan")
        self.assertEqual(result.exit, 0, result.stderr)
        self.assertEqual(self.errors(result)[1:], [f"  warning: {program_path(self.root)}: {line}"])
        self.assertEqual(self.kest("update", "--scheduled").exit, 0)
        self.assertIn(f"warning: {program_path(self.root)}: {line}", self.entries()[-1][2])
        self.kest("remove", program_path(self.root))
        result = self.kest("add", program_path(self.root))
        self.assertIn("  " + line, self.errors(result))

    @unittest.skipIf(WINDOWS, "file names hold no line feed on Windows")
    def test_a_line_feed_in_a_folder_name_cannot_forge_a_log_entry(self):
        forged = "evil\n2026-01-01 00:00:00  FAILED  injected"
        root = os.path.join(self.temp, "x", forged)
        write(os.path.join(root, "f.txt"), "x\n")
        result = self.kest("add", root)
        self.assertEqual(result.exit, 0, result.stderr)
        os.rename(os.path.join(self.temp, "x"), os.path.join(self.temp, "gone"))
        self.assertEqual(self.kest("update", "--scheduled").exit, 0)
        [(status, _, details)] = self.entries()
        self.assertEqual(status, "OK")
        shown = root.replace("\n", "\\n")
        self.assertEqual(details, [f"warning: root folder {shown} is missing; its files stay indexed "
                                   "until it's back or removed"])
        report = self.kest("status")
        self.assertRegex(report.stdout, r"\nLast run: \S+ \S+ OK with warnings \(see: kest log\)\n")
        self.assertEqual(self.kest("log").stdout.splitlines()[1:], ["    " + details[0]])

    @unittest.skipIf(WINDOWS, "Wine delivers Ctrl+C only through its console")
    def test_ctrl_c_during_an_update_stops_it_with_the_interruption_message(self):
        self.big_tree(30, 200, "needle", 50)
        self.add()
        self.big_tree(30, 200, "changed", 50)
        process = self.start(os.environ["KEST_EXE"], "update")
        # The writer closed the index after the add, taking its log along:
        # a log again means the update has committed its first batch of many.
        wal = self.index + "-wal"
        deadline = time.monotonic() + 120
        while not (os.path.exists(wal) and os.path.getsize(wal) > 0):
            self.assertIsNone(process.poll(), "the update ended before it wrote anything")
            self.assertLess(time.monotonic(), deadline, "the update never wrote")
            time.sleep(0.01)
        # Held while the signal is sent, so that it lands with most of the work still ahead.
        process.send_signal(signal.SIGSTOP)
        process.send_signal(signal.SIGINT)
        process.send_signal(signal.SIGCONT)
        _, stderr = process.communicate(timeout=60)
        self.assertEqual(process.returncode, 130, stderr)
        self.assertEqual(stderr.splitlines()[-1],
                         "Interrupted. The index is consistent; run `kest update` again to finish.")
        result = self.kest("update")
        self.assertEqual(result.exit, 0, result.stderr)
        self.assertEqual(self.kest("search", "-l", "-F", "changed 29 199").exit, 0)

    @unittest.skipIf(WINDOWS, "kill -9 of a Wine process")
    def test_a_killed_update_is_finished_by_the_next_one(self):
        self.big_tree(20, 100, "needle", 200)
        self.add()
        shutil.rmtree(os.path.join(self.root, "big3"))
        for f in range(100):
            write(os.path.join(self.root, "big5", f"f{f}.txt"), f"needle changed {f}\n")
        wal = self.index + "-wal"
        process = self.start(os.environ["KEST_EXE"], "update")
        # Killed once it has written, however slowly it got there.
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and process.poll() is None:
            if os.path.exists(wal) and os.path.getsize(wal) > 0:
                break
            time.sleep(0.01)
        process.send_signal(signal.SIGKILL)
        process.wait(timeout=60)
        result = self.kest("update")
        self.assertEqual(result.exit, 0, result.stderr)
        self.assertEqual(self.answers(), self.fresh_answers())


if __name__ == "__main__":
    unittest.main()
