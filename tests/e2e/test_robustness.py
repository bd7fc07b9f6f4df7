"""kest against what a hostile or unlucky user meets: index files in odd
states, index places it cannot write, failing databases, bad ignore files,
deep trees and patterns made to be slow or malformed."""

import os
import re
import shutil
import sqlite3
import subprocess
import unittest

from kest import WINDOWS, program_path
from test_search import NO_ROOTS, QueryTestCase, write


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
                # The next add creates the schema in the same file and works.
                self.add()
                self.assertEqual(self.kest("search", "-l", "haystack").exit, 0)


if __name__ == "__main__":
    unittest.main()
