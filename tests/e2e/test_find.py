"""kest find over real indexed folders: listing by name, path and type, the
failures it reports itself, its hints, JSON Lines, colour and a reader of
the output that goes away early."""

import json
import os
import subprocess
import unittest

from kest import NO_ROOTS, WINDOWS, QueryTestCase, program_path, run_on_terminal, write

FILES = ["alpha.txt", "data/blob.dat", "docs/report.pdf", "notes/beta.md", "notes/gamma.txt",
         "src/code.py"]
FOLDERS = ["data", "docs", "notes", "src"]


class FindTest(QueryTestCase):
    def setUp(self):
        super().setUp()
        self.add()

    def find(self, *args):
        return self.kest("find", *args)

    def paths(self, *relatives):
        return [self.path(p) for p in sorted(relatives)]

    def test_no_pattern_or_an_empty_one_lists_every_file_and_folder_but_the_root(self):
        for args in [[], [""]]:
            with self.subTest(args=args):
                result = self.find(*args)
                self.assertEqual((result.exit, self.errors(result)), (0, []))
                # name-only files (a PDF, a binary file) are listed too
                self.assertEqual(result.stdout.splitlines(), self.paths(*FILES, *FOLDERS))

    def test_options_select_what_is_listed(self):
        cases = [
            (["a"], ["alpha.txt", "notes/beta.md", "notes/gamma.txt", "data", "data/blob.dat"]),
            (["-t", "d", "O"], []),  # smart case: an upper-case letter keeps case
            (["-t", "d", "o"], ["docs", "notes"]),
            (["--type", "directory", "-i", "O"], ["docs", "notes"]),
            (["-t", "f", "-g", "*.txt"], ["alpha.txt", "notes/gamma.txt"]),
            (["-t", "file", "-g", "!notes/**", "-g", "!*.txt"],
             ["data/blob.dat", "docs/report.pdf", "src/code.py"]),
            (["-t", "dir", "-g", "!notes"], ["data", "docs", "src"]),
            (["-i", "-s", "ALPHA"], []),
            (["-s", "-i", "ALPHA"], ["alpha.txt"]),
            (["\\.pdf$"], ["docs/report.pdf"]),
            (["-F", "."], FILES),
            (["notes"], ["notes"]),
            (["-p", "notes"], ["notes", "notes/beta.md", "notes/gamma.txt"]),
            # a folder given with --root is listed with its content; a root itself never is
            (["--root", self.path("notes")], ["notes", "notes/beta.md", "notes/gamma.txt"]),
            (["--root", self.path("notes"), "--root", self.path("src"), "-t", "f"],
             ["notes/beta.md", "notes/gamma.txt", "src/code.py"]),
            (["nothing-like-this"], []),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                result = self.find(*args)
                self.assertEqual(result.stdout.splitlines(), self.paths(*expected))
                self.assertEqual((result.exit, self.errors(result)), (0 if expected else 1, []))

    def test_reported_failures_come_before_any_output(self):
        outside = program_path(os.path.join(self.temp, "elsewhere"))
        no_pattern = "hint: patterns are regular expressions; `kest find` with no pattern lists " \
                     "everything"
        cases = [
            (["*.pdf"], 'hint: patterns are regular expressions; for wildcards use -g "*.pdf", '
                        'or try ".pdf"'),
            (["*"], no_pattern),
            (["**"], no_pattern),
            (["("], None),
            (["(?:a{2,1})"], None),  # "(:a{2,1})" fails too
        ]
        for args, hint in cases:
            with self.subTest(args=args):
                result = self.find(*args)
                self.assertEqual((result.exit, result.stdout), (2, ""))
                lines = self.errors(result)
                self.assertTrue(lines[0].startswith("kest: invalid regex: "), lines)
                self.assertEqual(lines[1:], [hint] if hint else [])
        for args, message in [
            (["-g", "", "a"], "empty glob ''"),
            (["--root", outside], f"--root {outside}: not inside a registered root "
                                  "(see: kest roots)"),
            (["--root", ""], "--root : not inside a registered root (see: kest roots)"),
        ]:
            with self.subTest(args=args):
                self.assertFails(self.find(*args), message)
        result = self.find("-g", "[z-a]")
        self.assertEqual((result.exit, result.stdout), (2, ""))
        self.assertEqual(len(self.errors(result)), 1, result.stderr)

    def test_parse_errors_exit_one(self):
        for args in [["-t", "x"], ["--type"], ["a", "b"], ["--nosuch"]]:
            with self.subTest(args=args):
                result = self.find(*args)
                self.assertEqual((result.exit, result.stdout.count(self.path())), (1, 0))

    def test_json_lines_hold_path_and_type(self):
        result = self.find("--json", "--root", self.path("notes"), "-p", "notes")
        self.assertEqual(result.exit, 0)
        records = [json.loads(line) for line in result.stdout.splitlines()]
        self.assertEqual(records, [
            {"path": self.path("notes"), "type": "dir"},
            {"path": self.path("notes/beta.md"), "type": "file"},
            {"path": self.path("notes/gamma.txt"), "type": "file"},
        ])
        result = self.find("--json", "-t", "d", "docs")
        self.assertEqual(result.stdout, json.dumps({"path": self.path("docs"), "type": "dir"},
                                                   separators=(",", ":")) + "\n")

    def test_names_pending_and_old_index_hints(self):
        self.sql("update roots set names_pending = 1")
        result = self.find("gamma")
        self.assertEqual(self.errors(result), [
            f"hint: under {self.path()}, only files with searchable text are listed until "
            "`kest update` runs once"])
        self.assertEqual(result.stdout.splitlines(), self.paths("notes/gamma.txt"))

    def test_an_index_of_the_first_version_asks_for_an_update_while_search_still_works(self):
        self.sql("update meta set value = '1' where key = 'schema_version'")
        self.assertFails(self.find("a"), "the index was built by an older Kest, which recorded "
                         "only files with searchable text. Run `kest update` once to upgrade it, "
                         "then try again")
        result = self.kest("search", "-l", "twice")
        self.assertEqual((result.exit, result.stdout), (0, self.path("alpha.txt") + "\n"))

    def test_output_read_by_head_ends_quietly_with_zero(self):
        many = self.add_many_matching_files(3000, 1)
        code, first, error = self.piped_into_head("find")
        self.assertEqual(code, 0, error)
        self.assertEqual(first, program_path(os.path.join(many, "f0000.txt")) + "\n")
        self.assertEqual([line for line in error.splitlines() if not line.startswith("wine: ")],
                         [])

    @unittest.skipIf(WINDOWS, "Wine gives no terminal to colour")
    def test_colour_highlights_the_matched_part_of_the_path(self):
        import pty
        env = dict(self.env, TERM="xterm")
        env.pop("NO_COLOR", None)
        gamma = self.path("notes/gamma.txt")
        stem = gamma[:-len("gamma.txt")]
        output = run_on_terminal(pty, [os.environ["KEST_EXE"], "find", "amm"], env)
        self.assertIn(f"\x1b[35m{stem}g\x1b[0m\x1b[1;31mamm\x1b[0m\x1b[35ma.txt\x1b[0m", output)
        output = run_on_terminal(pty, [os.environ["KEST_EXE"], "find", "gamma.txt$"], env)
        self.assertIn(f"\x1b[35m{stem}\x1b[0m\x1b[1;31mgamma.txt\x1b[0m\r\n", output)
        output = run_on_terminal(pty, [os.environ["KEST_EXE"], "find", "--root", gamma], env)
        self.assertIn(f"\x1b[35m{gamma}\x1b[0m", output)
        output = run_on_terminal(pty, [os.environ["KEST_EXE"], "find", "amm"],
                                 dict(env, NO_COLOR="1"))
        self.assertNotIn("\x1b", output)
        self.assertIn(gamma, output)


@unittest.skipIf(WINDOWS, "Wine maps Linux file names to Unicode; no invalid UTF-8 reaches it")
class FindInvalidUtf8Test(QueryTestCase):
    def test_a_name_with_invalid_utf8_is_listed_as_its_bytes_and_in_json_escaped(self):
        path = os.path.join(os.fsencode(self.root), b"bad\xffname.txt")
        write(path, "text\n")
        self.add()
        result = subprocess.run([os.environ["KEST_EXE"], "find", "name"], env=self.env,
                                capture_output=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, path + b"\n")
        result = subprocess.run([os.environ["KEST_EXE"], "find", "--json", "name"], env=self.env,
                                capture_output=True, timeout=120)
        self.assertEqual(json.loads(result.stdout)["path"], self.path("bad\ufffdname.txt"))


class FindWithoutRootsTest(QueryTestCase):
    def test_no_index_fails_with_the_no_roots_message(self):
        result = self.kest("find")
        self.assertEqual((result.exit, result.stdout), (2, ""))
        self.assertIn(NO_ROOTS, result.stderr.splitlines())


if __name__ == "__main__":
    unittest.main()
