#!/usr/bin/env python3
"""Refuses an include that goes up the program's layers.

Usage: check_layers.py SRC_DIR NAME=PATH[,PATH...]...

The layers come lowest first, each with the folders (or single files) of src/
that belong to it, as src/CMakeLists.txt declares them. A source file may
include headers of its own layer and of the layers below; every .h and .cpp
under SRC_DIR must belong to a layer. Includes that name no file under
SRC_DIR (the standard library, dependencies, generated headers) are not
checked. Within the platform layer, a file of windows/ (the contracts and the
code both platforms share) includes nothing of windows/win32/,
windows/interop/ or posix/, and each implementation nothing of the other's.
"""

import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)

# Inside the platform layer, the contracts and the code both platforms share
# (windows/ itself) reach neither implementation, and each implementation
# keeps out of the other's folders: (folder, folders its files must not include).
WIN32 = ("windows/win32", "windows/interop")
SIDES = [("windows", WIN32 + ("posix",)), ("posix", WIN32)] + [(side, ("posix",)) for side in WIN32]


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


def side_of(relative):
    """The folders a platform file must not include, by its own folder; none outside the platform."""
    folder = relative.rpartition("/")[0]
    for side, refused in SIDES:
        if folder == side or (side != "windows" and folder.startswith(side + "/")):
            return refused
    return ()


def under(relative, folder):
    return relative.startswith(folder + "/")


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
            target_relative = target.resolve().relative_to(src.resolve()).as_posix()
            included = layer_of(target_relative, layers)
            line = text.count("\n", 0, match.start()) + 1
            if included is not None and included[1] > own[1]:
                found.append(f"{relative}:{line}: the {own[0]} layer includes \"{name}\" "
                             f"of the {included[0]} layer above it")
            for folder in side_of(relative):
                if under(target_relative, folder):
                    found.append(f"{relative}:{line}: includes \"{name}\" of {folder}/, "
                                 f"which only its own platform builds")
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
