#!/usr/bin/env python3
"""Refuses an include that goes up the program's layers.

Usage: check_layers.py SRC_DIR NAME=PATH[,PATH...]...

The layers come lowest first, each with the folders (or single files) of src/
that belong to it, as src/CMakeLists.txt declares them. A source file may
include headers of its own layer and of the layers below; every .h and .cpp
under SRC_DIR must belong to a layer. Includes that name no file under
SRC_DIR (the standard library, dependencies, generated headers) are not
checked.
"""

import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


def parse_layers(specs):
    layers = []
    for rank, spec in enumerate(specs):
        name, _, paths = spec.partition("=")
        layers.append((name, rank, [p.strip("/") for p in paths.split(",") if p]))
    return layers


def layer_of(relative, layers):
    """The (name, rank) of the layer holding a path relative to src/, by its longest match."""
    best = None
    for name, rank, paths in layers:
        for path in paths:
            if relative == path or relative.startswith(path + "/"):
                if best is None or len(path) > best[0]:
                    best = (len(path), name, rank)
    return best[1:] if best else None


def problems(src, layers):
    found = []
    for file in sorted(src.rglob("*")):
        if file.suffix not in (".h", ".cpp") or not file.is_file():
            continue
        relative = file.relative_to(src).as_posix()
        own = layer_of(relative, layers)
        if own is None:
            found.append(f"{relative}: belongs to no layer")
            continue
        text = file.read_text(encoding="utf-8", errors="replace")
        for match in INCLUDE.finditer(text):
            name = match.group(1)
            target = src / name
            if not target.is_file():
                target = file.parent / name
                if not target.is_file():
                    continue
            included = layer_of(target.resolve().relative_to(src.resolve()).as_posix(), layers)
            if included is not None and included[1] > own[1]:
                line = text.count("\n", 0, match.start()) + 1
                found.append(f"{relative}:{line}: the {own[0]} layer includes \"{name}\" "
                             f"of the {included[0]} layer above it")
    return found


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    found = problems(Path(argv[1]), parse_layers(argv[2:]))
    for problem in found:
        print(problem)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
