#!/usr/bin/env python3
"""Fails when a source file includes a header by climbing out of its folder ("../x.h").

Each layer reaches the headers of the layers below it through its own include root
("core/record_store.h"), and the build only hands a target the roots it may use. An include
that climbs with "../" walks past that check, so the layering would hold only by habit.
"""

import argparse
import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")
SKIPPED_FOLDERS = {"build", ".git", "node_modules"}
CLIMBING = re.compile(r'^\s*#\s*include\s*"(\.\./[^"]*)"')


def climbing_includes(root):
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = sorted(d for d in subfolders if d not in SKIPPED_FOLDERS and not d.startswith("."))
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8", errors="replace") as source:
                for number, line in enumerate(source, 1):
                    match = CLIMBING.match(line)
                    if match:
                        yield os.path.relpath(path, root), number, match.group(1)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."),
                        help="the source tree to look through (default: this repository)")
    args = parser.parse_args()
    found = list(climbing_includes(args.root))
    for path, number, header in found:
        print(f'{path}:{number}: includes "{header}"; include it through its layer\'s root instead',
              file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
