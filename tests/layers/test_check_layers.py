"""The layers check on small trees: it must refuse each kind of upward include."""

import tempfile
import unittest
from pathlib import Path

from check_layers import parse_layers, problems

LAYERS = parse_layers(["base=base", "platform=windows,posix", "storage=core/storage",
                       "query=core/query", "cli=cli"])


class CheckLayersTest(unittest.TestCase):
    def check(self, files):
        with tempfile.TemporaryDirectory() as src:
            for relative, text in files.items():
                path = Path(src, relative)
                path.parent.mkdir(parents=True, exist_ok=True)
                path.write_text(text)
            return problems(Path(src), LAYERS)

    def test_includes_down_or_within_a_layer_pass(self):
        self.assertEqual(self.check({
            "base/errors.h": "#include <stdexcept>\n",
            "windows/file_id.h": '#include "base/errors.h"\n',
            "posix/file_id.cpp": '#include "windows/file_id.h"\n#include "generated.h"\n',
            "core/storage/schema.cpp": '#include "core/storage/schema.h"\n#include "windows/file_id.h"\n',
            "core/storage/schema.h": "",
            "cli/main.cpp": '#include "core/storage/schema.h"\n',
        }), [])

    def test_upward_includes_are_refused(self):
        cases = [
            ("core/storage/schema.cpp", "core/query/engine.h", "storage", "query"),
            ("windows/file_id.cpp", "core/storage/schema.h", "platform", "storage"),
            ("posix/file_id.cpp", "core/storage/schema.h", "platform", "storage"),
            ("core/query/engine.cpp", "cli/report.h", "query", "cli"),
            ("base/errors.h", "windows/file_id.h", "base", "platform"),
        ]
        for source, header, own, above in cases:
            with self.subTest(source=source, header=header):
                found = self.check({source: f'#include "{header}"\n', header: ""})
                self.assertEqual(len(found), 1, found)
                self.assertIn(f"{source}:1: the {own} layer includes \"{header}\" of the {above} layer",
                              found[0])

    def test_each_platform_side_keeps_out_of_the_other(self):
        cases = [
            ("windows/file_id.cpp", "windows/win32/native.h", "windows/win32"),
            ("windows/file_id.h", "windows/interop/wide.h", "windows/interop"),
            ("windows/file_id.cpp", "posix/unique_fd.h", "posix"),
            ("posix/file_id.cpp", "windows/interop/wide.h", "windows/interop"),
            ("posix/support/helper.cpp", "windows/win32/native.h", "windows/win32"),
            ("windows/win32/file_id.cpp", "posix/unique_fd.h", "posix"),
            ("windows/interop/wide.cpp", "posix/unique_fd.h", "posix"),
        ]
        for source, header, folder in cases:
            with self.subTest(source=source, header=header):
                found = self.check({source: f'#include "{header}"\n', header: ""})
                self.assertEqual(found, [f"{source}:1: includes \"{header}\" of {folder}/, "
                                         "which only its own platform builds"])

    def test_each_side_uses_the_contracts_and_its_own_folders(self):
        self.assertEqual(self.check({
            "windows/file_id.h": "",
            "windows/interop/wide.h": "",
            "windows/win32/file_id.cpp": '#include "windows/file_id.h"\n#include "windows/interop/wide.h"\n',
            "posix/unique_fd.h": "",
            "posix/file_id.cpp": '#include "windows/file_id.h"\n#include "posix/unique_fd.h"\n',
            "cli/main.cpp": '#include "windows/interop/wide.h"\n',
        }), [])

    def test_a_source_outside_every_layer_is_refused(self):
        self.assertEqual(self.check({"core/misc/helper.cpp": ""}),
                         ["core/misc/helper.cpp: belongs to no layer"])


if __name__ == "__main__":
    unittest.main()
