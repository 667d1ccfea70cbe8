#!/usr/bin/env python3
"""scripts/check-includes.py over this repository, and over a small tree with one planted include."""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "check-includes.py")


def run(root):
    return subprocess.run([sys.executable, SCRIPT, "--root", root], capture_output=True, text=True)


class CheckIncludes(unittest.TestCase):
    def test_this_repository_has_no_climbing_include(self):
        result = run(os.path.join(HERE, "..", ".."))
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_a_planted_climbing_include_fails_and_is_named(self):
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "screens"))
            os.makedirs(os.path.join(root, "build", "gen"))
            files = {
                "screens/fine.cpp": '#include "core/record_store.h"\n#include <vector>\n',
                "screens/planted.cpp": '// "../x.h" in a comment is fine\n#include "screens/fine.h"\n'
                                       '  #  include "../core/record_store.h"\n',
                "build/gen/generated.cpp": '#include "../ignored.h"\n',  # build output is not source
            }
            for name, text in files.items():
                with open(os.path.join(root, name), "w", encoding="utf-8") as out:
                    out.write(text)
            result = run(root)
            self.assertEqual(result.returncode, 1)
            self.assertEqual(result.stderr.strip().splitlines(), [
                'screens/planted.cpp:3: includes "../core/record_store.h"; include it through its '
                "layer's root instead"])


if __name__ == "__main__":
    unittest.main()
