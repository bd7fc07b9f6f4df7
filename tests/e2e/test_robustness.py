"""kest against what a hostile or unlucky user meets: index files in odd
states, index places it cannot write, failing databases, bad ignore files,
deep trees and patterns made to be slow or malformed."""

import fcntl
import os
import pty
import re
import shutil
import sqlite3
import subprocess
import termios
import time
import unittest

from kest import NO_ROOTS, WINDOWS, QueryTestCase, command_line, program_path, run_on_terminal, write


class RobustTestCase(QueryTestCase):

    def use_index(self, path):
        """Points KEST_INDEX at another index file."""
        os.makedirs(os.path.dirname(path), exist_ok=True)
        self.index = path
        self.env["KEST_INDEX"] = program_path(path)


class IndexStateTest(RobustTestCase):

    def test_an_index_file_without_tables_reads_as_no_roots(self):
        # What a reader meets while the first add has created the file but not
        # yet committed its schema, or after that add was killed.
        def empty(path):
            write(path, b"")

        def wal_only(path):
            db = sqlite3.connect(path)
            db.execute("pragma journal_mode = wal")
            db.close()

        def schema_not_committed(path):
            db = sqlite3.connect(path, isolation_level=None)
            db.execute("pragma journal_mode = wal")
            db.execute("begin immediate")
            db.execute("create table roots (id integer primary key)")
            # Closing without commit rolls back, as a killed writer's work is.
            db.close()

        for make in (empty, wal_only, schema_not_committed):
            with self.subTest(make.__name__):
                self.use_index(os.path.join(self.temp, make.__name__, "index.db"))
                make(self.index)
                for args in (("search", "needle"), ("find", "alpha")):
                    result = self.kest(*args)
                    self.assertEqual(result.exit, 2, result.stderr)
                    self.assertEqual(self.errors(result), [NO_ROOTS])
                roots = self.kest("roots")
                self.assertEqual((roots.exit, roots.stdout), (0, ""), roots.stderr)
                status = self.kest("status")
                self.assertEqual(status.exit, 0, status.stderr)
                self.assertEqual(status.stdout.splitlines()[1],
                                 "         (not created yet; run `kest add <path>`)")
                # The next add creates the schema in the same file and works.
                self.add()
                self.assertEqual(self.kest("search", "-l", "haystack").exit, 0)


    def read_only_copy(self, *suffixes):
        """A copy of the index files in a folder nobody may write."""
        folder = os.path.join(self.temp, "readonly")
        os.makedirs(folder)
        for suffix in suffixes:
            shutil.copy(self.index + suffix, folder)
        os.chmod(self.temp, 0o755)
        for name in os.listdir(folder):
            os.chmod(os.path.join(folder, name), 0o444)
        os.chmod(folder, 0o555)
        self.addCleanup(os.chmod, folder, 0o755)
        self.use_index(os.path.join(folder, "index.db"))

    AS_OTHER_USER = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]

    def kest_as_other_user(self, *args):
        """Runs kest as a user who may read the index but not write beside it."""
        if os.geteuid() != 0:
            return self.kest(*args)
        done = subprocess.run([*self.AS_OTHER_USER, os.environ["KEST_EXE"], *args], env=self.env,
                              capture_output=True, text=True, encoding="utf-8", errors="replace",
                              timeout=60)
        return done.returncode, done.stdout, done.stderr

    @unittest.skipIf(WINDOWS, "Wine maps no POSIX permissions to Windows access rights")
    def test_an_index_in_a_place_the_reader_cannot_write_is_searched(self):
        self.add()
        live = sqlite3.connect(self.index, isolation_level=None)
        with self.subTest("a closed index: the file alone"):
            self.assertFalse(os.path.exists(self.index + "-wal"))
            self.read_only_copy("")
            self.check_read_only_searches()
        with self.subTest("a live index: its -wal and -shm files too"):
            self.use_index(os.path.join(self.temp, "index", "index.db"))
            live.execute("pragma wal_autocheckpoint = 0")
            live.execute("update roots set added_at = added_at + 1")
            shutil.rmtree(os.path.join(self.temp, "readonly"))
            self.read_only_copy("", "-wal", "-shm")
            self.check_read_only_searches()
        live.close()

    @unittest.skipIf(WINDOWS, "Wine maps no POSIX permissions to Windows access rights")
    def test_a_reader_that_cannot_write_beside_the_index_answers_whole_beside_a_writer(self):
        # Such a reader reads the file as it stands. Its output is held until
        # a writer has removed a root of thousands of files, checkpointed and
        # compacted, so the reader reads on from pages rewritten under it.
        if os.geteuid() != 0:
            self.skipTest("the reader runs as another user, which needs root")
        many = os.path.join(self.temp, "many")
        for folder in range(30):
            for i in range(200):
                write(os.path.join(many, f"folder {folder:02} of many",
                                   f"file {i:03} with a needle in a long name.txt"),
                      f"needle {folder} {i}\n")
        os.chmod(self.temp, 0o755)
        self.add()
        changed = "kest: the index changed while it was being read; run the command again"
        for args in (("find",), ("search", "-l", "needle")):
            with self.subTest(args[0]):
                self.add(many)
                exit_code, before, err = self.kest_as_other_user(*args)
                self.assertEqual(exit_code, 0, err)
                reader = subprocess.Popen([*self.AS_OTHER_USER, os.environ["KEST_EXE"], *args],
                                          env=self.env, stdout=subprocess.PIPE,
                                          stderr=subprocess.PIPE)
                self.addCleanup(self._reap, reader)
                # The answer is many times the pipe's size: once this much is
                # there, the reader is in the middle of it.
                self.wait_for_pipe(reader, 32768)
                removed = self.kest("remove", program_path(many))
                self.assertEqual(removed.exit, 0, removed.stderr)
                out, err = reader.communicate(timeout=120)
                out, err = out.decode("utf-8"), err.decode("utf-8", "replace")
                self.assertNotIn("damaged", err)
                exit_code, after, _ = self.kest_as_other_user(*args)
                self.assertNotEqual(before, after)
                if reader.returncode == 0:
                    self.assertIn(out, (before, after))
                    self.assertEqual(err, "")
                else:
                    self.assertEqual((reader.returncode, err.splitlines()), (2, [changed]))

    def wait_for_pipe(self, process, size):
        """Waits until the process has put `size` bytes into its output pipe."""
        pending = bytearray(4)
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline:
            self.assertIsNone(process.poll(), "the reader ended before its output was read")
            fcntl.ioctl(process.stdout.fileno(), termios.FIONREAD, pending)
            if int.from_bytes(pending, "little") >= size:
                return
            time.sleep(0.01)
        self.fail("the reader never filled its output pipe")

    @unittest.skipIf(WINDOWS, "Wine maps no POSIX permissions to Windows access rights")
    def test_commands_that_write_an_index_where_they_cannot_say_so_in_one_line(self):
        self.add()
        self.read_only_copy("")
        before = sorted(os.listdir(os.path.dirname(self.index)))
        for args in (("add", self.path("notes")), ("update",), ("remove", self.path())):
            with self.subTest(args[0]):
                exit_code, out, err = self.kest_as_other_user(*args)
                self.assertEqual((exit_code, out), (1, ""), err)
                lines = err.splitlines()
                self.assertEqual(len(lines), 1, err)
                self.assertTrue(lines[0].startswith("kest: "), err)
                self.assertIn(os.path.dirname(self.index), lines[0])
                self.assertRegex(lines[0], "permission denied|read-only")
                self.assertNotIn("Kest::", err)
        self.assertEqual(sorted(os.listdir(os.path.dirname(self.index))), before)

    def check_read_only_searches(self):
        before = sorted(os.listdir(os.path.dirname(self.index)))
        exit_code, out, err = self.kest_as_other_user("search", "-l", "haystack")
        self.assertEqual((exit_code, out.splitlines()), (0, [self.path("alpha.txt")]), err)
        exit_code, out, err = self.kest_as_other_user("find", "gamma")
        self.assertEqual((exit_code, out.splitlines()), (0, [self.path("notes/gamma.txt")]), err)
        self.assertEqual(sorted(os.listdir(os.path.dirname(self.index))), before)


class FifoTest(RobustTestCase):

    @unittest.skipIf(WINDOWS, "a FIFO is a POSIX file")
    def test_a_fifo_where_kest_keeps_a_file_is_named_never_waited_on(self):
        """Opening a FIFO waits for a process at its other end, and reading
        one waits for its writer: kest names it in one line instead."""
        config = os.path.join(self.temp, "config")
        self.env["XDG_CONFIG_HOME"] = config
        self.env.pop("KEST_TASK_NAME", None)
        timer = os.path.join(config, "systemd", "user", "kest-update.timer")
        # name, the FIFO (None: at the index), whether an index is there
        # first, the command, its exit code, its first line on standard error
        cases = [
            ("the index", None, False, ("add", self.root), 1,
             "kest: cannot open {fifo}: is not a regular file"),
            ("the update log", "update.log", True, ("update", "--scheduled"), 1,
             "kest: cannot write {fifo}: is not a regular file"),
            ("the update log, read", "update.log", False, ("log",), 1,
             "kest: cannot open {fifo}: is not a regular file"),
            ("the lock", "index.db.lock", True, ("update",), 1,
             "kest: cannot open {fifo}: is not a regular file"),
            ("the timer", timer, False, ("schedule", "--status"), 0,
             "kest: cannot read the scheduled task 'Kest update': "
             "cannot read {fifo}: is not a regular file"),
        ]
        for n, (name, fifo, indexed, args, code, line) in enumerate(cases):
            with self.subTest(name):
                self.use_index(os.path.join(self.temp, f"index {n}", "index.db"))
                if indexed:
                    self.add()
                fifo = os.path.join(os.path.dirname(self.index), fifo or "index.db")
                os.makedirs(os.path.dirname(fifo), exist_ok=True)
                os.mkfifo(fifo)
                try:
                    result = self.kest(*args)
                except subprocess.TimeoutExpired:
                    self.fail(f"kest {' '.join(args)} was still waiting on the FIFO")
                finally:
                    os.unlink(fifo)
                self.assertEqual((result.exit, self.errors(result)[:1]),
                                 (code, [line.format(fifo=fifo)]), result)


class DatabaseFailureTest(RobustTestCase):
    def small_disk(self, name, size):
        """A folder on a file system of its own of that size, gone after the test."""
        folder = os.path.join(self.temp, name)
        os.makedirs(folder)
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=" + size, "tmpfs", folder],
                          capture_output=True).returncode != 0:
            self.skipTest("no permission to mount a small file system")
        self.addCleanup(subprocess.run, ["umount", "-l", folder])
        return folder

    @staticmethod
    def fill_disk(folder, leave=0):
        """Fills the file system of the folder, then frees `leave` bytes of it."""
        filler = os.open(os.path.join(folder, "filler"), os.O_WRONLY | os.O_CREAT)
        try:
            while os.write(filler, b"\0" * 4096):
                pass
        except OSError:  # the disk is full
            pass
        finally:
            os.ftruncate(filler, os.fstat(filler).st_size - leave)
            os.close(filler)

    def test_a_file_that_is_not_a_database_is_named(self):
        write(self.index, b"this is not an index" * 1000)
        message = f"kest: {program_path(self.index)} is not a kest index (not an SQLite database)"
        for args in (("search", "needle"), ("find", "alpha"), ("add", program_path(self.root))):
            with self.subTest(args[0]):
                result = self.kest(*args)
                self.assertEqual(result.exit, 1, result.stderr)
                self.assertEqual(self.errors(result), [message])

    def test_an_index_that_cannot_be_opened_says_why(self):
        os.makedirs(self.index)  # a folder where the database file should be
        result = self.kest("add", program_path(self.root))
        self.assertEqual(result.exit, 1, result.stderr)
        self.assertEqual(len(self.errors(result)), 1, result.stderr)
        self.assertRegex(self.errors(result)[0],
                         "^kest: " + re.escape(program_path(self.index)) + " cannot be opened: .+")

    @unittest.skipIf(WINDOWS, "a small file system needs a mount")
    def test_a_full_disk_is_reported_and_the_index_stays_usable(self):
        folder = self.small_disk("small", "256k")
        self.use_index(os.path.join(folder, "index.db"))
        for n in range(40):
            write(os.path.join(self.root, "bulk", f"{n}.txt"),
                  "".join(f"line {n} {i} {i * 7919 % 100003}\n" for i in range(2000)))
        result = self.kest("add", program_path(self.root))
        self.assertEqual(result.exit, 1, result.stderr)
        self.assertEqual(self.errors(result)[-1], f"kest: {self.index}: the disk is full")
        self.assertNotIn("Unhandled", result.stderr)
        # What was committed before is still a consistent index.
        result = self.kest("search", "-l", "haystack")
        self.assertIn(result.exit, (0, 1, 2), result.stderr)
        self.assertNotIn("Unhandled", result.stderr)

    @unittest.skipIf(WINDOWS, "a small file system needs a mount")
    def test_a_compaction_that_fills_the_disk_says_so_on_a_line_of_its_own(self):
        for n in range(40):
            write(os.path.join(self.root, "bulk", f"{n}.txt"),
                  "".join(f"line {n} {i} {i * 7919 % 100003}\n" for i in range(2000)))
        for mode in ("pipe", "terminal"):
            with self.subTest(mode):
                folder = self.small_disk(mode, "16m")
                self.use_index(os.path.join(folder, "index.db"))
                few = self.text_folder(mode + "-few", files=60)
                self.add(few, self.root)
                # An empty write-ahead log and 1 MB free: room for the removal, none
                # for the compaction, which writes the 4 MB index anew to the log.
                db = sqlite3.connect(self.index)
                db.execute("pragma wal_checkpoint(truncate)")
                db.close()
                self.fill_disk(folder, leave=1024 * 1024)
                args = ("remove", program_path(few))
                if mode == "pipe":
                    result = self.kest(*args)
                    self.assertEqual(result.exit, 1, result.stderr)
                    lines = self.errors(result)
                else:
                    output = run_on_terminal(pty, command_line(os.environ["KEST_EXE"], args), self.env,
                                             stream="stderr")
                    lines = output.replace("\r\n", "\n").splitlines()
                self.assertEqual(lines, [f"Removed {few} (60 files)", "Compacting the index...",
                                         f"kest: {self.index}: the disk is full"])
                # The removal was committed before the compaction began.
                roots = self.kest("roots").stdout.splitlines()
                self.assertEqual([line.split()[0] for line in roots], [self.path()])

    @unittest.skipIf(WINDOWS, "a small file system needs a mount")
    def test_readers_answer_from_an_index_alone_on_a_full_disk(self):
        self.add()
        folder = self.small_disk("full", "1m")
        shutil.copy(self.index, folder)
        self.fill_disk(folder)
        self.use_index(os.path.join(folder, "index.db"))
        # Run twice: the second run meets what the first one's attempt left.
        for args, out in [(("search", "-l", "haystack"), self.path("alpha.txt") + "\n"),
                          (("find", "gamma"), self.path("notes/gamma.txt") + "\n"),
                          (("roots",), self.path() + "  "),
                          (("status",), "Files:   ")] * 2:
            with self.subTest(args[0]):
                result = self.kest(*args)
                self.assertEqual(result.exit, 0, result.stderr)
                self.assertIn(out, result.stdout)
                self.assertEqual(self.errors(result), [])


class WalkTest(RobustTestCase):

    def test_a_bad_ignore_line_names_its_file_line_and_text(self):
        write(os.path.join(self.root, "notes", ".gitignore"), "*.log\n[z-a]\n")
        result = self.kest("add", program_path(self.root))
        self.assertEqual(result.exit, 1, result.stderr)
        gitignore = program_path(os.path.join(self.root, "notes", ".gitignore"))
        self.assertEqual(self.errors(result)[-1], f"kest: {gitignore}:2: invalid pattern '[z-a]': "
                         "range out of order in character class")
        self.assertNotIn("Unhandled", result.stderr)

    def test_a_bad_glob_is_named_as_given(self):
        self.add()
        for command in ("search", "find"):
            result = self.kest(command, "-g", "![z-a]", "needle")
            self.assertEqual(result.exit, 2, result.stderr)
            self.assertEqual(self.errors(result),
                             ["kest: invalid glob '![z-a]': range out of order in character class"])

    # Lines git reads although they hold what the expression engine takes
    # for syntax of its own ("[:", "[=", "[.", a "-" after a range or class).
    GIT_LINES = ["Q[:alpha:].txt", "o[[:digit:].txt", "x[=a=]y", "r[a-c-e].txt",
                 "s[[:digit:]-z].txt", "u[[.a.]].txt"]
    GIT_NAMES = ["Qa.txt", "Qh.txt", "Qb.txt", "Q:.txt", "o1.txt", "o[1.txt", "o.txt", "x=y",
                 "xay", "xby", "x[y", "rb.txt", "r-.txt", "re.txt", "rd.txt", "s5.txt", "s-.txt",
                 "sz.txt", "sy.txt", "ua].txt", "u.].txt", "ua.txt"]

    def git_tree(self):
        """The names at two depths, in a repository; git's untracked files there."""
        for name in self.GIT_NAMES:
            if WINDOWS and ":" in name:
                continue  # no such name on Windows
            for folder in ("names", "names/deeper"):
                write(os.path.join(self.root, folder, name), "text\n")
        subprocess.run(["git", "init", "-q", self.root], check=True)

    def git_files(self, *args):
        listed = subprocess.run(["git", "-C", self.root, "-c", "core.ignorecase=false",
                                 "ls-files", "-z", "-o", *args],
                                capture_output=True, check=True).stdout.decode()
        return sorted(name for name in listed.split("\0") if name)

    def relative(self, paths):
        prefix = self.path() + ("\\" if WINDOWS else "/")
        return sorted(path[len(prefix):].replace("\\", "/") for path in paths)

    @unittest.skipIf(not shutil.which("git"), "git is not installed")
    def test_ignore_lines_leave_what_git_leaves_untracked(self):
        self.git_tree()
        write(os.path.join(self.root, ".gitignore"), "\n".join(self.GIT_LINES) + "\n")
        self.add()
        indexed = self.relative(path for (path,) in self.read_index("select path from files"))
        # The rule file itself is hidden, which is no concern of the rules.
        self.assertEqual([name for name in indexed if name != ".gitignore"],
                         [name for name in self.git_files("--exclude-standard")
                          if name != ".gitignore"])

    @unittest.skipIf(not shutil.which("git"), "git is not installed")
    def test_globs_take_what_git_takes(self):
        self.git_tree()
        self.add()
        for line in self.GIT_LINES:
            result = self.kest("search", "-l", "-g", line, "^text$")
            self.assertIn(result.exit, (0, 1), result.stderr)
            self.assertEqual(self.relative(result.stdout.splitlines()),
                             self.git_files("-i", "-x", line), line)

    @unittest.skipIf(WINDOWS, "the path length limit of Linux")
    def test_folders_beyond_the_path_length_limit_are_counted_as_such(self):
        # 25 levels of 200-character names pass the 4,096 bytes of a path;
        # made one level at a time, relative to the folder above.
        name = "d" * 200
        fd = os.open(self.root, os.O_RDONLY | os.O_DIRECTORY)
        for level in range(25):
            os.mkdir(name, dir_fd=fd)
            inner = os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
            os.close(fd)
            fd = inner
            if level == 5:
                note = os.open("deep.txt", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd)
                os.write(note, b"a deep haystack\n")
                os.close(note)
        os.close(fd)
        result = self.kest("add", program_path(self.root))
        self.assertEqual(result.exit, 0, result.stderr)
        self.assertIn("  1 folders lie deeper than the system's path length limit and were "
                      "skipped", result.stderr.splitlines())
        self.assertNotIn("could not be read", result.stderr)
        found = self.kest("search", "-l", "deep haystack")
        self.assertEqual(found.exit, 0, found.stderr)
        self.assertTrue(found.stdout.strip().endswith("deep.txt"), found.stdout)
        # An update says the same of the root it rescans.
        result = self.kest("update")
        self.assertEqual(result.exit, 0, result.stderr)
        self.assertIn(f"  warning: {program_path(self.root)}: 1 folders lie deeper than the system's "
                      "path length limit and were skipped", self.errors(result))


class PatternTest(RobustTestCase):

    def kest_bytes(self, *args):
        done = subprocess.run([os.environ["KEST_EXE"], *args], env=self.env, capture_output=True,
                              timeout=60)
        return done.returncode, done.stderr.decode("utf-8", "replace").splitlines()

    @unittest.skipIf(WINDOWS, "Windows command lines are UTF-16 and hold no stray bytes")
    def test_a_pattern_that_is_not_utf8_is_refused_in_every_mode(self):
        self.add()
        for args in ((b"needle\xff",), (b"-F", b"needle\xff"), (b"need.e\xff",),
                     (b"-w", b"needle\xff")):
            for command in (b"search", b"find"):
                if command == b"find" and args[0] == b"-w":
                    continue
                at = args[-1].index(b"\xff") + 1
                with self.subTest(command=command, args=args):
                    self.assertEqual(self.kest_bytes(command, *args),
                                     (2, [f"kest: the pattern is not valid UTF-8 (at byte {at})"]))


    def test_engine_failures_are_told_apart_from_time_outs(self):
        write(os.path.join(self.root, "ab.txt"), "ab\n")
        self.add()
        result = self.kest("search", "-l", "(*NO_JIT)needle(?!s)")
        self.assertEqual(result.exit, 0, result.stderr)
        self.assertIn(self.path("alpha.txt"), result.stdout.splitlines())
        # Recursion that consumes nothing never ends: the engine gives up.
        result = self.kest("search", "(a|(?R))+b")
        self.assertEqual(result.exit, 1, result.stderr)
        self.assertNotIn("took too long", result.stderr)
        self.assertRegex(self.errors(result)[-1], r"^kest: [0-9]+ files skipped: the backtracking "
                         r"regex engine failed on them \(.+\)$")


if __name__ == "__main__":
    unittest.main()
