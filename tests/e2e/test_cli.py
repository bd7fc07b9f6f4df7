"""The entry point: help, version, parse errors and their exit codes."""

import re
import unittest

from kest import WINDOWS, KestTestCase

DESCRIPTION = "Kest: indexed substring and regex search across your code and notes."


class EntryPointTest(KestTestCase):
    def test_no_arguments_is_a_parse_error_with_help_on_stdout(self):
        result = self.kest()
        self.assertEqual(result.exit, 1)
        self.assertIn(DESCRIPTION, result.stdout)
        self.assertNotEqual(result.stderr.strip(), "")
        self.assertNotIn(DESCRIPTION, result.stderr)

    def test_help_options_write_help_to_stdout(self):
        for option in ["-h", "--help", "-?"] + (["/h", "/?"] if WINDOWS else []):
            with self.subTest(option=option):
                result = self.kest(option)
                self.assertEqual(result.exit, 0)
                self.assertIn(DESCRIPTION, result.stdout)
                self.assertEqual(result.stderr, "")

    @unittest.skipIf(WINDOWS, "Windows programs take /h and /? for help")
    def test_slash_h_and_slash_question_mark_are_paths_on_posix(self):
        for option in ["/h", "/?"]:
            with self.subTest(option=option):
                result = self.kest("add", option)
                self.assertEqual((result.exit, result.stdout), (2, ""))
                self.assertEqual(self.errors(result), [f"kest: {option}: folder not found"])

    def test_help_of_add_and_remove_shows_the_platform_s_own_paths(self):
        source, notes, spaced = (("C:\\src", "D:\\notes", '"C:\\Users\\me\\My Notes"') if WINDOWS
                                 else ("~/src", "~/notes", '"/home/me/My Notes"'))
        for command, examples in [("add", [source, f"{source} {notes}", f"{source} {spaced}"]),
                                  ("remove", [notes, f"{source} {spaced}"])]:
            with self.subTest(command=command):
                result = self.kest(command, "--help")
                self.assertEqual(result.exit, 0, result.stderr)
                for example in examples:
                    self.assertIn(f"kest {command} {example}", result.stdout)
                if not WINDOWS:
                    self.assertNotIn("C:\\", result.stdout)

    def test_version_is_one_line_with_release_and_sqlite(self):
        result = self.kest("--version")
        self.assertEqual(result.exit, 0)
        self.assertEqual(result.stderr, "")
        lines = result.stdout.splitlines()
        self.assertEqual(len(lines), 1, result.stdout)
        self.assertRegex(lines[0], r"^kest \S+ \(SQLite 3\.\d+\.\d+\)$")
        self.assertNotIn("+", lines[0])

    def test_unknown_command_or_option_exits_one(self):
        for args in [["nosuch"], ["--nosuch"], ["-x"], ["--version", "--nosuch"]]:
            with self.subTest(args=args):
                result = self.kest(*args)
                self.assertEqual(result.exit, 1)
                self.assertNotEqual(result.stderr.strip(), "")


if __name__ == "__main__":
    unittest.main()
