#!/usr/bin/env python3
"""Preprocessed size of every component facade, of GoogleTest and GoogleMock, and of a few
standard headers: the bytes the compiler reads before the first line of a file's own code.

    bench/build/header_sizes.py <build folder> [header...]

Uses the flags of the build's compile_commands.json (the union of its include folders) and
prints bytes and lines of `#include <header>` preprocessed, largest first."""
import json, pathlib, shlex, subprocess, sys

build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "build")
commands = json.loads((build / "compile_commands.json").read_text())
includes = []
for entry in commands:
    for arg in shlex.split(entry["command"]):
        if (arg.startswith("-I") or arg.startswith("-isystem")) and arg not in includes:
            includes.append(arg)
source = pathlib.Path(commands[0]["directory"]).resolve()
root = pathlib.Path(__file__).resolve().parents[2]

headers = sys.argv[2:]
if not headers:
    for folder in ("components", "platform"):
        for facade in sorted(root.glob(f"{folder}/*/include/vantorel/*/*.h")):
            if facade.stem == facade.parent.name:
                headers.append(f"vantorel/{facade.parent.name}/{facade.name}")
    headers += ["gtest/gtest.h", "gmock/gmock.h", "string", "vector", "map", "functional",
                "filesystem", "chrono", "variant", "optional", "regex", "iostream", "sstream",
                "algorithm", "thread", "format" if False else "memory"]

rows = []
for header in headers:
    text = subprocess.run(["c++", "-std=c++20", "-x", "c++", "-E", "-P", "-", *includes],
                          input=f"#include <{header}>\n", capture_output=True, text=True,
                          cwd=build)
    if text.returncode != 0:
        rows.append((0, 0, header + "  (did not preprocess: " + text.stderr.splitlines()[0] + ")"))
        continue
    rows.append((len(text.stdout.encode()), text.stdout.count("\n"), header))
for size, lines, header in sorted(rows, reverse=True):
    print(f"{size:>10,} {lines:>8,}  {header}")
