"""kest search over real indexed folders: every option, the failures it
reports itself, the index-state hints, files that changed since indexing,
JSON Lines, colour and a reader of the output that goes away early."""

import fcntl
import json
import os
import pty
import select
import signal
import sqlite3
import subprocess
import sys
import time
import unittest

from kest import (NO_ROOTS, WINDOWS, KestTestCase, QueryTestCase, command_line, program_path,
                  run_on_terminal, write)


class SearchTest(QueryTestCase):
    def setUp(self):
        super().setUp()
        self.add()

    def search(self, *args):
        return self.kest("search", *args)

    def test_matches_are_path_line_column_text_one_line_per_match(self):
        result = self.search("twice")
        self.assertEqual((result.exit, self.errors(result)), (0, []))
        self.assertEqual(result.stdout, f"{self.path('alpha.txt')}:2:8:Needle twice: needle\n")

        result = self.search("needle", "--root", self.path("alpha.txt"))
        self.assertEqual(result.stdout.splitlines(), [
            f"{self.path('alpha.txt')}:1:1:needle in a haystack",
            f"{self.path('alpha.txt')}:2:1:Needle twice: needle",
            f"{self.path('alpha.txt')}:2:15:Needle twice: needle",
        ])

    def test_nothing_matched_exits_one_with_empty_output(self):
        result = self.search("absent-word")
        self.assertEqual((result.exit, result.stdout, self.errors(result)), (1, "", []))

    def test_options_select_what_matches_and_what_is_printed(self):
        alpha, beta, gamma, code = (self.path(p) for p in
                                    ["alpha.txt", "notes/beta.md", "notes/gamma.txt", "src/code.py"])
        cases = [
            # smart case: lower-case ignores case, an upper-case letter keeps it
            (["-l", "needle"], [alpha, beta, gamma, code]),
            (["-l", "Needle"], [alpha]),
            (["-l", "-s", "needle"], [alpha, beta, code]),
            (["-l", "-s", "-i", "needle"], [alpha, beta, gamma, code]),
            (["-l", "-i", "-s", "NEEDLE"], [gamma]),
            (["-l", "-i", "-s", "-i", "Needle"], [alpha, beta, gamma, code]),
            (["-l", "-w", "needle"], [alpha, gamma, code]),
            (["a.b"], [f"{beta}:1:1:a.b literal", f"{beta}:2:1:axb other"]),
            (["-F", "a.b"], [f"{beta}:1:1:a.b literal"]),
            (["-l", "-g", "*.txt", "needle"], [alpha, gamma]),
            (["-l", "-g", "!notes/**", "needle"], [alpha, code]),
            (["-l", "--root", self.path("notes"), "needle"], [beta, gamma]),
            (["-l", "--root", self.path("src"), "--root", self.path("notes"), "needle"],
             [beta, gamma, code]),
            (["-c", "needle"], [f"{alpha}:2", f"{beta}:1", f"{gamma}:1", f"{code}:1"]),
            (["--count-matches", "needle"], [f"{alpha}:3", f"{beta}:1", f"{gamma}:1", f"{code}:1"]),
            (["--count-matches", "-m", "1", "needle"],
             [f"{alpha}:1", f"{beta}:1", f"{gamma}:1", f"{code}:1"]),
            (["-m", "2", "--root", alpha, "needle"],
             [f"{alpha}:1:1:needle in a haystack", f"{alpha}:2:1:Needle twice: needle"]),
            # a value after "--" is the pattern, not an option
            (["-l", "--", "-i"], []),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                result = self.search(*args)
                # files come in the order they were indexed, which the walk does not fix
                self.assertEqual(sorted(result.stdout.splitlines()), sorted(expected),
                                 result.stderr)
                self.assertEqual(result.exit, 0 if expected else 1)
                self.assertEqual(self.errors(result), [])

    def test_reported_failures_come_before_any_output(self):
        outside = program_path(os.path.join(self.temp, "elsewhere"))
        cases = [
            (["-l", "-c", "x"], "-l, -c and --count-matches can't be combined; pick one"),
            (["-l", "-c", "--count-matches", "-m", "0", "x"],
             "-l, -c and --count-matches can't be combined; pick one"),
            (["-c", "--count-matches", "(", "-g", ""],
             "-l, -c and --count-matches can't be combined; pick one"),
            (["-m", "0", "x"], "--max-count must be at least 1"),
            (["--max-count=-3", "x"], "--max-count must be at least 1"),
            (["-g", "", "needle"], "empty glob ''"),
            (["-g", "!", "needle"], "empty glob '!'"),
            (["--root", outside, "needle"],
             f"--root {outside}: not inside a registered root (see: kest roots)"),
            (["--root", program_path(self.temp), "needle"],
             f"--root {program_path(self.temp)}: not inside a registered root (see: kest roots)"),
            (["--root", "", "needle"], "--root : not inside a registered root (see: kest roots)"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                self.assertFails(self.search(*args), message)

    def test_invalid_regex_fails_with_the_wildcard_hint_when_it_has_wildcards(self):
        result = self.search("*.txt")
        self.assertEqual((result.exit, result.stdout), (2, ""))
        lines = self.errors(result)
        self.assertEqual(len(lines), 2, lines)
        self.assertTrue(lines[0].startswith("kest: invalid regex: "), lines)
        self.assertEqual(lines[1], 'hint: patterns are regular expressions; a plain word matches '
                                   'anywhere, so try ".txt" (or -F for literal text)')
        # No wildcard, nothing left without them, or a suggestion that fails too.
        for pattern in ["(unclosed", "*", "(?:a{2,1})"]:
            with self.subTest(pattern=pattern):
                result = self.search(pattern)
                self.assertEqual(result.exit, 2)
                self.assertEqual(len(self.errors(result)), 1, result.stderr)
                self.assertTrue(self.errors(result)[0].startswith("kest: invalid regex: "))

    def test_a_reversed_range_in_a_glob_fails_with_the_engines_message(self):
        result = self.search("-g", "[z-a].txt", "needle")
        self.assertEqual((result.exit, result.stdout), (2, ""))
        self.assertEqual(len(self.errors(result)), 1, result.stderr)
        self.assertTrue(self.errors(result)[0].startswith("kest: "), result.stderr)

    def test_parse_errors_exit_one(self):
        for args in [[], ["-m"], ["-m", "lots", "x"], ["-m", "", "x"], ["-m", "0x2", "x"],
                     ["--max-count=", "x"], ["--nosuch", "x"], ["a", "b"]]:
            with self.subTest(args=args):
                result = self.search(*args)
                self.assertEqual(result.exit, 1)
                self.assertNotIn("kest: ", result.stderr)

    def test_a_word_edge_test_before_nested_repeats_skips_no_file_beyond_ascii(self):
        # Backtracking would spend its whole time-out on either line.
        folder = os.path.join(self.temp, "edges")
        run = "a" * 40 + "c xaab\n"
        write(os.path.join(folder, "ascii.txt"), "x " + run)
        write(os.path.join(folder, "accent.txt"), "\u00e9 " + run)
        self.add(folder)
        for pattern in ["\\B(?:a+)+b", "\\B(?:a|aa)+b", "\\b(?:a+)+b"]:
            with self.subTest(pattern=pattern):
                result = self.search("-s", "--root", program_path(folder), pattern)
                expected = [] if pattern.startswith("\\b") else [
                    f"{program_path(os.path.join(folder, name))}:1:46:{first} " + run.rstrip()
                    for name, first in [("accent.txt", "\u00e9"), ("ascii.txt", "x")]]
                self.assertEqual(sorted(result.stdout.splitlines()), expected)
                self.assertEqual(result.exit, 0 if expected else 1)
                self.assertEqual(
                    [line for line in self.errors(result) if not line.startswith("hint: ")], [])

    def test_files_changed_since_indexing_are_verified_against_the_disk(self):
        os.remove(os.path.join(self.root, "notes", "gamma.txt"))
        write(os.path.join(self.root, "src", "code.py"), "nothing to see\n")
        write(os.path.join(self.root, "alpha.txt"), b"needle\x00now binary\n")
        result = self.search("-l", "needle")
        self.assertEqual((result.stdout.splitlines(), self.errors(result)),
                         ([self.path("notes/beta.md")], []))
        self.assertEqual(result.exit, 0)

        # a candidate that can no longer be read is counted, not fatal
        os.remove(os.path.join(self.root, "notes", "beta.md"))
        os.mkdir(os.path.join(self.root, "notes", "beta.md"))
        result = self.search("-l", "needle")
        self.assertEqual((result.exit, result.stdout), (1, ""))
        self.assertEqual(self.errors(result), ["kest: 1 files could not be read"])

    def test_binary_and_name_only_files_are_never_content_matches(self):
        result = self.search("-l", "binary|PDF")
        self.assertEqual((result.exit, result.stdout), (1, ""))

    def test_json_lines_shapes(self):
        alpha = self.path("alpha.txt")
        result = self.search("--json", "--root", alpha, "twice")
        self.assertEqual(result.exit, 0)
        self.assertEqual(result.stdout, json.dumps(
            {"path": alpha, "line": 2, "column": 8, "text": "Needle twice: needle",
             "match": {"start": 7, "end": 12}}, separators=(",", ":"), ensure_ascii=False) + "\n")
        for args, record in [(["-l"], {"path": alpha}), (["-c"], {"path": alpha, "count": 2}),
                             (["--count-matches"], {"path": alpha, "count": 3})]:
            with self.subTest(args=args):
                result = self.search("--json", "--root", alpha, *args, "needle")
                self.assertEqual([json.loads(line) for line in result.stdout.splitlines()],
                                 [record])
                self.assertEqual(list(json.loads(result.stdout)), list(record))

    def test_partly_indexed_and_stale_roots_give_hints_and_the_search_still_runs(self):
        notes = os.path.join(self.temp, "more")
        write(os.path.join(notes, "n.txt"), "needle\n")
        self.add(notes)
        ninety_minutes_ago = int(time.time() * 1000) - 90 * 60 * 1000
        self.sql("update roots set updated_at = ?, added_at = ?", ninety_minutes_ago,
                 ninety_minutes_ago)
        result = self.search("-l", "--root", program_path(notes), "needle")
        self.assertEqual(self.errors(result), [
            "hint: the index was last updated 90 minutes ago; run `kest update` to include "
            "recent changes"])
        self.assertEqual(result.stdout.splitlines(), [program_path(os.path.join(notes, "n.txt"))])

        self.sql("update roots set state = 'indexing'")
        result = self.search("-l", "twice")
        self.assertEqual(self.errors(result), [
            f'hint: {path} is only partly indexed; run `kest add "{path}"` to finish'
            for path in sorted([self.path(), program_path(notes)])])
        self.assertEqual(result.stdout.splitlines(), [self.path("alpha.txt")])

    def test_output_read_by_head_ends_quietly_with_zero(self):
        many = self.add_many_matching_files(400, 20)
        # The last candidate turns unreadable: a search that went on after
        # `head` left would end by counting it on standard error.
        late = os.path.join(self.temp, "late")
        write(os.path.join(late, "last.txt"), "needle\n")
        self.add(late)
        if not WINDOWS:  # Wine reports no failure when the reader of a pipe has gone
            os.remove(os.path.join(late, "last.txt"))
            os.mkdir(os.path.join(late, "last.txt"))
        code, first, error = self.piped_into_head("search", "--root", program_path(many),
                                                  "--root", program_path(late), "needle")
        self.assertEqual(code, 0, error)
        self.assertTrue(first.startswith(program_path(many)), first)
        self.assertTrue(first.endswith(":1:1:needle " + "x" * 200 + "\n"), first)
        self.assertEqual([line for line in error.splitlines() if not line.startswith("wine: ")],
                         [])

    @unittest.skipIf(WINDOWS, "Wine offers no full device to write to")
    def test_a_full_disk_under_redirected_output_ends_quietly_with_zero(self):
        for args in [["search", "needle"], ["find"]]:
            with self.subTest(args=args), open("/dev/full", "w") as full:
                done = subprocess.run([os.environ["KEST_EXE"], *args], env=self.env, stdout=full,
                                      stderr=subprocess.PIPE, timeout=120)
                self.assertEqual((done.returncode, done.stderr), (0, b""))

    @unittest.skipIf(WINDOWS, "Wine gives no terminal to colour")
    def test_colour_on_a_terminal_unless_no_color(self):
        import pty
        alpha = self.path("alpha.txt")
        for no_color, coloured in [(None, True), ("", True), ("0", False), ("1", False)]:
            with self.subTest(no_color=no_color):
                env = dict(self.env, TERM="xterm")
                env.pop("NO_COLOR", None)
                if no_color is not None:
                    env["NO_COLOR"] = no_color
                output = run_on_terminal(pty, [os.environ["KEST_EXE"], "search", "--root",
                                               alpha, "twice"], env)
                plain = f"{alpha}:2:8:Needle twice: needle"
                if coloured:
                    self.assertIn(f"\x1b[35m{alpha}\x1b[0m:\x1b[32m2\x1b[0m:\x1b[32m8\x1b[0m:"
                                  f"Needle \x1b[1;31mtwice\x1b[0m: needle", output)
                else:
                    self.assertIn(plain, output)
                    self.assertNotIn("\x1b", output)
                # JSON is never coloured
                output = run_on_terminal(pty, [os.environ["KEST_EXE"], "search", "--json",
                                               "--root", alpha, "twice"], env)
                self.assertNotIn("\x1b", output)


@unittest.skipIf(WINDOWS, "Wine raises Ctrl+C only through a console; test_cancel covers that")
class SearchInterruptedTest(QueryTestCase):
    FILES = {
        "quick.txt": "aaaa\n",
        # A line the backtracking engine spends its whole time-out on.
        "slow.txt": "aa\n" + "a" * 64 + "!\n",
    }

    def test_a_stop_while_the_last_batch_is_verified_prints_nothing_more(self):
        self.add()
        for signal_number, codes in [(signal.SIGINT, {130}), (signal.SIGTERM, {130, 143})]:
            with self.subTest(signal=signal_number.name):
                process = self.start(os.environ["KEST_EXE"], "search", "(?=a)(a+)+$")
                self.wait_for_signal_handlers(process)
                process.send_signal(signal_number)
                stdout, stderr = process.communicate(timeout=60)
                self.assertIn(process.returncode, codes, stderr)
                self.assertEqual(stdout, "")

    def test_a_stop_in_the_middle_of_a_big_file_lets_at_most_one_buffer_out(self):
        line = "spin_lock(&lock); /* " + "x" * 70 + " */\n"
        for name in ["big1.txt", "big2.txt"]:  # each just under the 10 MiB files may have
            write(os.path.join(self.root, name), line * (10_000_000 // len(line)))
        self.add()
        process = subprocess.Popen([os.environ["KEST_EXE"], "search", "--json", "spin_lock"],
                                   env=self.env, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL)
        self.addCleanup(self._reap, process)
        output = process.stdout.fileno()
        # Bytes the pipe may hold from before the signal, then the writer's
        # one buffer and the rest of the line it was in.
        allowed = fcntl.fcntl(output, fcntl.F_GETPIPE_SZ) + 65536 + 1024
        before = 0
        while before < 1_000_000:  # well inside the first file's 20 MB of records
            chunk = os.read(output, 65536)
            self.assertTrue(chunk, "the output ended early")
            before += len(chunk)
        process.send_signal(signal.SIGINT)
        after = 0
        while chunk := os.read(output, 65536):
            after += len(chunk)
        self.assertEqual(process.wait(timeout=60), 130)
        self.assertLessEqual(after, allowed)

    def test_a_stop_inside_the_matches_of_a_file_is_the_search_s_own(self):
        # Millions of matches a file: the threads are deep inside them when
        # the signal comes. Stopping there exits 130 on either signal; the
        # grace period, which waiting for the files to end would run into,
        # ends SIGTERM with 143, and SIGINT before the output ends its line.
        line = "abcdefghij" * 9 + "abcdefghi\n"
        for name in ["big1.txt", "big2.txt"]:
            write(os.path.join(self.root, name), line * 95_000)
        self.add()
        for signal_number in [signal.SIGINT, signal.SIGTERM]:
            with self.subTest(signal=signal_number.name):
                process = subprocess.Popen([os.environ["KEST_EXE"], "search", r"\w"],
                                           env=self.env, stdout=subprocess.PIPE,
                                           stderr=subprocess.DEVNULL)
                self.addCleanup(self._reap, process)
                self.wait_for_reads(process, 2_000_000)  # far from the files' end
                process.send_signal(signal_number)
                output = b""
                while chunk := os.read(process.stdout.fileno(), 65536):
                    output = output[-1:] + chunk
                self.assertEqual(process.wait(timeout=60), 130)
                self.assertIn(output[-1:], [b"", b"\n"])

    def test_a_stop_inside_one_long_line_is_the_search_s_own(self):
        # Millions of matches on one line, counted: the threads are inside
        # that line when the signal comes. SIGTERM tells the search's own
        # stop (130) from the grace period's (143); SIGINT stops the same
        # token, and the output still ends its line.
        size = 64_000_000
        path = grow_into_one_line(self, "long.txt", size)
        for mode in [["--count-matches"], ["--count-matches", "-m", "1000000000"],
                     ["-c", "-m", "1000000000"]]:
            for signal_number in [signal.SIGINT, signal.SIGTERM]:
                with self.subTest(mode=mode, signal=signal_number.name):
                    process = subprocess.Popen(
                        [os.environ["KEST_EXE"], "search", *mode, "--root", path, r"\w"],
                        env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
                    self.addCleanup(self._reap, process)
                    # The line read whole: now it is matched, with no read between.
                    self.wait_for_reads(process, size)
                    self.wait_for_reads_to_pause(process)
                    process.send_signal(signal_number)
                    output = process.stdout.read()
                    self.assertEqual(process.wait(timeout=60), 130)
                    self.assertIn(output[-1:], [b"", b"\n"])

    def wait_for_reads(self, process, count):
        """Waits until the process has read `count` bytes, its output drained meanwhile."""
        deadline = time.monotonic() + 60
        output = process.stdout.fileno()
        os.set_blocking(output, False)
        while time.monotonic() < deadline and process.poll() is None:
            with open(f"/proc/{process.pid}/io") as io:
                read = next(int(line.split()[1]) for line in io if line.startswith("rchar:"))
            if read >= count:
                os.set_blocking(output, True)
                return
            try:
                os.read(output, 1 << 20)
            except BlockingIOError:
                time.sleep(0.01)
        self.fail("the search never read that far")

    def wait_for_reads_to_pause(self, process):
        """Waits until the bytes the process has read stay the same a few looks in a row."""
        deadline = time.monotonic() + 60
        last, same = -1, 0
        while time.monotonic() < deadline and process.poll() is None and same < 3:
            with open(f"/proc/{process.pid}/io") as io:
                read = next(int(line.split()[1]) for line in io if line.startswith("rchar:"))
            same = same + 1 if read == last else 0
            last = read
            time.sleep(0.01)
        self.assertIsNone(process.poll(), "the search ended early")


def grow_into_one_line(test, name, size):
    """A file indexed while small, grown since into one line of `size` bytes,
    which the search reads as it is now; the index would keep such a file
    by name only."""
    path = os.path.join(test.root, name)
    write(path, "abcdefghij\n")
    test.add()
    write(path, b"abcdefghij" * (size // 10))
    return test.path(name)


@unittest.skipIf(WINDOWS, "a child's peak memory is read through wait4")
class SearchLongLineTest(QueryTestCase):
    def test_counting_the_matches_of_one_long_line_holds_none_of_them(self):
        # Holding each match takes tens of bytes a match: well over a hundred
        # megabytes here. Counting them holds about the line itself.
        size = 8_000_000
        path = grow_into_one_line(self, "long.txt", size)
        most = size // 2
        cases = [
            (["--count-matches"], size),
            (["--count-matches", "-m", str(most)], most),
            (["-c", "-m", str(most)], 1),
            (["-c"], 1),
            (["-l"], None),
        ]
        for mode, count in cases:
            with self.subTest(mode=mode):
                result = subprocess.run(
                    [sys.executable, "-c", PEAK_MEMORY, os.environ["KEST_EXE"], "search", *mode,
                     "--root", path, r"\w"],
                    env=self.env, capture_output=True, timeout=300)
                *errors, peak = result.stderr.decode().splitlines()
                self.assertEqual(result.returncode, 0, errors)
                self.assertEqual(result.stdout.decode(),
                                 f"{path}:{count}\n" if count else path + "\n")
                self.assertLess(int(peak) * 1024, 6 * size)


# Runs a program, then adds its peak resident memory in KiB as the last line
# of standard error. A child's peak counts what its parent held when it
# forked, so the program is forked from this small process, not the suite.
PEAK_MEMORY = """
import os, sys
pid = os.fork()
if pid == 0:
    os.execv(sys.argv[1], sys.argv[1:])
_, status, usage = os.wait4(pid, 0)
print(usage.ru_maxrss, file=sys.stderr)
sys.exit(os.waitstatus_to_exitcode(status))
"""


@unittest.skipUnless(WINDOWS, "Linux sends the signals themselves: SearchInterruptedTest")
class SearchInterruptedOnTheConsoleTest(QueryTestCase):
    def test_ctrl_c_inside_the_matches_of_a_file_is_the_search_s_own(self):
        # The grace period exits 130 too, but leaves what the writer holds
        # unwritten: the output would end inside a line.
        line = "abcdefghij" * 9 + "abcdefghi\n"
        for name in ["big1.txt", "big2.txt"]:
            write(os.path.join(self.root, name), line * 95_000)
        self.add()
        master, slave = pty.openpty()
        self.addCleanup(os.close, master)
        output = os.path.join(self.temp, "output.txt")
        with open(output, "wb") as stdout:
            process = subprocess.Popen(command_line(os.environ["KEST_EXE"], ["search", r"\w"]),
                                       env=self.env, stdin=slave, stdout=stdout, stderr=slave,
                                       start_new_session=True)
        os.close(slave)
        self.addCleanup(self._reap, process)
        # Far from the end of the first file's output, gigabytes long.
        self.drain_console(master, lambda: os.path.getsize(output) >= 1_000_000
                           or process.poll() is not None)
        self.assertIsNone(process.poll(), "the search ended early")
        os.write(master, b"\x03")
        self.drain_console(master, lambda: process.poll() is not None)
        self.assertEqual(process.returncode, 130)
        with open(output, "rb") as written:
            written.seek(-1, os.SEEK_END)
            self.assertEqual(written.read(), b"\n")

    def drain_console(self, master, until):
        """Reads what Wine draws on the console until `until()`, for at most a minute."""
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and not until():
            if select.select([master], [], [], 0.1)[0]:
                try:
                    os.read(master, 4096)
                except OSError:  # the program closed the console
                    pass
        self.assertTrue(until(), "the search did not get there")

@unittest.skipIf(WINDOWS, "Wine maps Linux file names to Unicode; no invalid UTF-8 reaches it")
class SearchInvalidUtf8Test(QueryTestCase):
    def run_bytes(self, *args):
        result = subprocess.run([os.environ["KEST_EXE"], *args], env=self.env,
                                capture_output=True, timeout=120)
        self.assertIn(result.returncode, (0, 1), result.stderr)
        return result.stdout

    def test_names_that_are_not_utf8_are_kept_byte_for_byte_from_the_walk_to_the_output(self):
        folder = os.fsencode(self.root)
        odd = os.path.join(folder, b"odd\xfeone.txt")
        write(odd, "needle in an oddly named file\n")
        # The wildcard takes the stray byte for one character.
        write(os.path.join(folder, b"bad\xffname.txt"), "needle in an ignored file\n")
        write(os.path.join(self.root, ".ignore"), "bad*name.txt\n")
        write(os.path.join(self.root, "latin1.txt"), b"caf\xe9 needle\n")
        self.add()

        lines = self.run_bytes("search", "-l", "needle").splitlines()
        self.assertIn(odd, lines)
        self.assertIn(os.fsencode(self.path("latin1.txt")), lines)
        self.assertFalse(any(b"bad" in line for line in lines), lines)
        for line in lines:  # every path printed opens, as `-l | xargs` needs
            self.assertTrue(os.path.exists(line), line)
        self.assertIn(odd + b":1:14:needle in an oddly named file\n",
                      self.run_bytes("search", "oddly"))

        # Found by a pattern whose "." and by a glob whose "*" stand for the byte.
        self.assertEqual(self.run_bytes("find", "odd.one").splitlines(), [odd])
        self.assertEqual(self.run_bytes("find", "-g", "odd*", "-t", "f").splitlines(), [odd])

        # JSON escapes the byte as an unpaired surrogate is escaped.
        records = [json.loads(line) for line in
                   self.run_bytes("search", "--json", "oddly").decode("utf-8").splitlines()]
        self.assertEqual(records[0]["path"], self.path("odd\ufffdone.txt"))

        # Text that is not UTF-8 inside a file reads as replacement characters.
        output = self.run_bytes("search", "--root", self.path("latin1.txt"), "needle")
        self.assertRegex(output.decode("utf-8"), r"latin1\.txt:1:\d+:caf. needle\n$")


class SearchWithoutRootsTest(KestTestCase):
    def test_no_index_and_an_index_without_roots_give_the_same_message(self):
        result = self.kest("search", "needle")
        self.assertEqual((result.exit, result.stdout), (2, ""))
        self.assertIn(NO_ROOTS, result.stderr.splitlines())
        folder = os.path.join(self.temp, "gone")
        write(os.path.join(folder, "a.txt"), "needle\n")
        self.assertEqual(self.kest("add", program_path(folder)).exit, 0)
        db = sqlite3.connect(self.index)
        db.executescript("delete from files; delete from dirs; delete from roots;")
        db.close()
        result = self.kest("search", "needle")
        self.assertEqual((result.exit, result.stdout), (2, ""))
        self.assertIn(NO_ROOTS, result.stderr.splitlines())


if __name__ == "__main__":
    unittest.main()
