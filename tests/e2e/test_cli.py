"""The entry point: help, version, parse errors and their exit codes."""

import re
import unittest

from kest import KestTestCase

DESCRIPTION = "Kest: indexed substring and regex search across your code and notes."


class EntryPointTest(KestTestCase):
    def test_no_arguments_is_a_parse_error_with_help_on_stdout(self):
        result = self.kest()
        self.assertEqual(result.exit, 1)
        self.assertIn(DESCRIPTION, result.stdout)
        self.assertNotEqual(result.stderr.strip(), "")
        self.assertNotIn(DESCRIPTION, result.stderr)

    def test_help_options_write_help_to_stdout(self):
        for option in ["-h", "--help", "-?", "/h", "/?"]:
            with self.subTest(option=option):
                result = self.kest(option)
                self.assertEqual(result.exit, 0)
                self.assertIn(DESCRIPTION, result.stdout)
                self.assertEqual(result.stderr, "")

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
