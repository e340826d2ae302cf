#!/usr/bin/env python3
"""scripts/check-layers on small trees made here: which includes of another component pass.

    tests/layers/check_layers_test.py [repository root]

Component `core` has a facade split by concern: core.h includes its part records.h, records.h
includes the internal detail.h, named.h is a part the facade names without including it, and
table.h is a header the facade neither includes nor names. `app` links `core`; `low` is linked
by `core` and so lies below it."""
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = sys.argv.pop(1) if len(sys.argv) > 1 and os.path.isdir(sys.argv[1]) else os.path.dirname(
    os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CHECK = os.path.join(ROOT, "scripts", "check-layers")

TREE = {
    "components/low/CMakeLists.txt": "vnt_component(low)\n",
    "components/low/include/vantorel/low/low.h": "#pragma once\n",
    "components/low/src/low.cpp": '#include "vantorel/low/low.h"\n',
    "components/core/CMakeLists.txt": "vnt_component(core DEPS vnt::low)\n",
    "components/core/include/vantorel/core/core.h":
        '#pragma once\n#include "vantorel/core/records.h"\n#include "vantorel/low/low.h"\n'
        "// Callers include vantorel/core/named.h beside this facade.\n",
    "components/core/include/vantorel/core/records.h":
        '#pragma once\n#include "vantorel/core/detail.h"\n',
    "components/core/include/vantorel/core/detail.h": "#pragma once\n",
    "components/core/include/vantorel/core/table.h": "#pragma once\n",
    "components/core/include/vantorel/core/named.h": "#pragma once\n",
    "components/core/include/vantorel/core/records_json.h": "#pragma once\n",
    "components/core/src/core.cpp": '#include "vantorel/core/table.h"\n',
    "components/other/CMakeLists.txt": "vnt_component(other)\n",
    "components/other/include/vantorel/other/other.h": "#pragma once\n",
    "components/other/src/other.cpp": '#include "vantorel/other/other.h"\n',
}


def check(changes):
    """check-layers' exit code and output on TREE with `changes` (path -> text) laid over it."""
    with tempfile.TemporaryDirectory() as root:
        for path, text in {**TREE, **changes}.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
        done = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
        return done.returncode, done.stdout


def run_with(app_cmake, app_include):
    return check({"components/app/CMakeLists.txt": app_cmake,
                  "components/app/src/app.cpp": f'#include "{app_include}"\n'})


class FacadeParts(unittest.TestCase):
    LINKS_CORE = "vnt_component(app DEPS vnt::core)\n"

    def test_includes_of_another_component(self):
        cases = [
            # (include of app's file, passes, what the refusal names)
            ("vantorel/core/core.h", True, ""),
            ("vantorel/core/records.h", True, ""),  # a part: the facade includes it
            ("vantorel/core/named.h", True, ""),  # a part: the facade names it
            ("vantorel/core/records_json.h", True, ""),
            ("vantorel/core/table.h", False, "include only the facade"),  # not in the facade
            ("vantorel/core/detail.h", False, "include only the facade"),  # a part's own header
            ("vantorel/other/other.h", False, "which it does not link"),
        ]
        for include, passes, refusal in cases:
            with self.subTest(include=include):
                code, out = run_with(self.LINKS_CORE, include)
                self.assertEqual(code, 0 if passes else 1, out)
                if not passes:
                    self.assertIn("components/app/src/app.cpp:1:", out)
                    self.assertIn(refusal, out)

    def test_a_relative_include_is_checked_as_the_file_it_names(self):
        cases = [
            # (including file, include written relative to it, passes, what the refusal names)
            ("components/low/src/low.cpp", "../../core/include/vantorel/core/core.h", False,
             "a layer above it"),
            ("components/app/src/app.cpp", "../../core/include/vantorel/core/core.h", True, ""),
            ("components/app/src/app.cpp", "../../core/include/vantorel/core/table.h", False,
             "include only the facade"),
            ("components/app/src/app.cpp", "../../core/src/core.cpp", False,
             "outside its include folder"),
            ("components/app/src/app.cpp", "../../other/include/vantorel/other/other.h", False,
             "which it does not link"),
            ("components/core/src/core.cpp", "../include/vantorel/core/table.h", True, ""),
        ]
        for including, include, passes, refusal in cases:
            with self.subTest(including=including, include=include):
                code, out = check({"components/app/CMakeLists.txt": self.LINKS_CORE,
                                   "components/app/src/app.cpp": "",
                                   including: f'#include "{include}"\n'})
                self.assertEqual(code, 0 if passes else 1, out)
                if not passes:
                    self.assertIn(f"{including}:1:", out)
                    self.assertIn(refusal, out)

    def test_a_part_of_a_layer_above_is_still_upward(self):
        # low is below core: a part of core included from low is refused as upward.
        code, out = check({"components/low/src/low.cpp": '#include "vantorel/core/records.h"\n'})
        self.assertEqual(code, 1, out)
        self.assertIn("a layer above it", out)

    def test_precompiled_headers_named_in_the_component_call_are_no_link(self):
        code, out = run_with("vnt_component(app DEPS vnt::core PCH <vantorel/other/other.h>)\n",
                             "vantorel/other/other.h")
        self.assertEqual(code, 1, out)
        self.assertIn("which it does not link", out)
        code, out = run_with("vnt_component(app DEPS vnt::core PCH <vantorel/core/core.h>)\n",
                             "vantorel/core/records.h")
        self.assertEqual(code, 0, out)


if __name__ == "__main__":
    unittest.main()
