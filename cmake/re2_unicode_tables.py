"""Runs one of RE2's Unicode table generators over local Unicode data files.

Usage: re2_unicode_tables.py RE2_SOURCE_DIR UNICODE_DIR GENERATOR OUTPUT

GENERATOR is the file name of one of RE2's generators in RE2_SOURCE_DIR/re2.

RE2's source package leaves out the generated tables. Its Python generators
read the Unicode Character Database through re2/unicode.py, which may point at
a web address; here every table they ask for is read from UNICODE_DIR instead,
and the sources themselves stay untouched. The Perl generator (a .pl
GENERATOR) asks Perl itself and only needs its output captured.
"""

import contextlib
import importlib
import os
import subprocess
import sys
import types


def main():
  re2_dir, unicode_dir, generator, output = sys.argv[1:5]
  partial = output + ".partial"
  if generator.endswith(".pl"):
    with open(partial, "wb") as out:
      subprocess.run(["perl", os.path.join(re2_dir, "re2", generator)], stdout=out, check=True)
    os.replace(partial, output)
    return

  sys.path.insert(0, os.path.join(re2_dir, "re2"))

  # unicode.py imports six only for urllib, which the local files never use.
  try:
    import six  # noqa: F401
  except ImportError:
    import urllib.request
    six = types.ModuleType("six")
    six.moves = types.ModuleType("six.moves")
    six.moves.urllib = urllib
    sys.modules["six"] = six
    sys.modules["six.moves"] = six.moves

  import unicode
  read_table = unicode.ReadUnicodeTable

  def read_local_table(filename, nfields, doline):
    if isinstance(filename, str):
      filename = os.path.join(unicode_dir, filename.rsplit("/", 1)[-1])
    return read_table(filename, nfields, doline)

  unicode.ReadUnicodeTable = read_local_table
  module = importlib.import_module(generator.removesuffix(".py"))

  with open(partial, "w", encoding="utf-8") as out, contextlib.redirect_stdout(out):
    module.main()
  os.replace(partial, output)


if __name__ == "__main__":
  main()
