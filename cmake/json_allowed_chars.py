#!/usr/bin/env python3
"""Generates the table of characters that JSON output writes unescaped.

Usage: json_allowed_chars.py <unicode data folder> <output .cpp>

The allowed set is every Basic Multilingual Plane character assigned in the
Unicode version of the data (General_Category other than Cn), less the
controls, the space separators other than U+0020, the line and paragraph
separators, private use, surrogates and U+FEFF. Noncharacters are Cn, so the
first rule already leaves them out. The data folder holds the ranges.mjs
files of the package's General_Category folders.
"""

import os
import re
import sys

BASE64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"
DECODE = {c: i for i, c in enumerate(BASE64)}
BMP_END = 0x10000
EXCLUDED_CATEGORIES = ["Unassigned", "Control", "Space_Separator", "Line_Separator",
                       "Paragraph_Separator", "Private_Use", "Surrogate"]
KEPT = {0x20}  # the one space separator written as itself
EXCLUDED = {0xFEFF}  # the byte-order mark, a format character


def decode_deltas(text):
    """The variable-length base64 deltas of decode-ranges.mjs (5/10/15/21 bits)."""
    out, i = [], 0
    while i < len(text):
        x = DECODE[text[i]]
        i += 1
        tag = x & 56
        if tag in (32, 40):
            x = (x & 15) << 6 | DECODE[text[i]]
            i += 1
        elif tag == 48:
            x = (x & 7) << 12 | DECODE[text[i]] << 6 | DECODE[text[i + 1]]
            i += 2
        elif tag == 56:
            x = (x & 7) << 18 | DECODE[text[i]] << 12 | DECODE[text[i + 1]] << 6 | DECODE[text[i + 2]]
            i += 3
        out.append(x)
    return out


def read_ranges(folder, category):
    """Half-open [begin, end) ranges of one category, as decode-ranges.mjs gives them."""
    path = os.path.join(folder, "General_Category", category, "ranges.mjs")
    with open(path, encoding="utf-8") as f:
        match = re.search(r"decodeRanges\('([A-Za-z0-9_-]*)'\)", f.read())
    if not match:
        sys.exit(f"json_allowed_chars.py: no encoded ranges in {path}")
    deltas = decode_deltas(match.group(1))
    ranges, end = [], -1
    for i in range(1, len(deltas), 2):
        begin = end + 1 + deltas[i - 1]
        end = begin + 1 + deltas[i]
        ranges.append((begin, end))
    return ranges


def main():
    folder, output = sys.argv[1], sys.argv[2]
    allowed = bytearray([1]) * BMP_END
    for category in EXCLUDED_CATEGORIES:
        for begin, end in read_ranges(folder, category):
            for c in range(begin, min(end, BMP_END)):
                if c not in KEPT:
                    allowed[c] = 0
    for c in EXCLUDED:
        allowed[c] = 0

    runs, c = [], 0
    while c < BMP_END:
        if allowed[c]:
            first = c
            while c + 1 < BMP_END and allowed[c + 1]:
                c += 1
            runs.append((first, c))
        c += 1

    lines = [
        "// Generated at build time by cmake/json_allowed_chars.py from the Unicode",
        "// character database; do not edit.",
        '#include "cli/output/json_allowed_chars.h"',
        "",
        "namespace Kest::Cli::Output {",
        "",
        "const CharRange kJsonAllowedRanges[] = {",
    ]
    for i in range(0, len(runs), 4):
        lines.append("    " + " ".join(f"{{0x{a:04X}, 0x{b:04X}}}," for a, b in runs[i:i + 4]))
    lines += [
        "};",
        f"const std::size_t kJsonAllowedRangeCount = {len(runs)};",
        "",
        "}  // namespace Kest::Cli::Output",
        "",
    ]
    text = "\n".join(lines)
    # Rewrite only on change, so that a re-run does not rebuild the library.
    if os.path.exists(output):
        with open(output, encoding="utf-8") as f:
            if f.read() == text:
                return
    os.makedirs(os.path.dirname(output), exist_ok=True)
    with open(output, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


if __name__ == "__main__":
    main()
