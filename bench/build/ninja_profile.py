#!/usr/bin/env python3
"""Where a build's time went, from ninja's log of one cold build.

    bench/build/ninja_profile.py <build folder> [count] [outputs file]

Takes the newest entry of each output from <build>/.ninja_log, so run it on a build folder
that was built once from clean (with CCACHE_DISABLE=1: a cache hit times the cache, not the
compiler). Prints the seconds per kind of step (test code, libraries, programs, links, the
interface), per target, and the slowest translation units. With an outputs file (one output a
line, as `ninja -t inputs <target>` prints them) only those steps are counted: what building
that one target costs. A step with several outputs counts once."""
import collections, pathlib, re, sys

build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "build")
count = int(sys.argv[2]) if len(sys.argv) > 2 else 20
newest = {}
with open(build / ".ninja_log") as log:
    for line in log:
        if line.startswith("#"):
            continue
        start, end, _, output, command = line.rstrip("\n").split("\t")
        newest[output] = ((int(end) - int(start)) / 1000.0, (start, end, command))
if len(sys.argv) > 3:
    wanted = set(pathlib.Path(sys.argv[3]).read_text().split())
    newest = {o: s for o, s in newest.items() if o in wanted}
# A step with several outputs (the interface's build writes three files, which the log lists
# by relative and absolute name) is one step: counted once, under its first output.
seen = set()
for output, (seconds, step) in list(newest.items()):
    if step in seen:
        del newest[output]
    seen.add(step)
newest = {o: s for o, (s, _) in newest.items()}


def kind(output):
    if output.endswith(".gch"):
        return "precompiled headers"
    if not output.endswith(".o"):
        if "ui_assets" in output or output.endswith((".blob", ".S")):
            return "interface and asset table"
        return "links and other steps"
    if re.search(r"/vnt_[^/]*(_tests|_test_support|_replay|_fake[^/]*)\.dir/", output) or \
            "/tests/" in output.split(".dir/")[-1] or output.startswith("tests/"):
        return "test code"
    if output.startswith("bench/"):
        return "benchmarks"
    return "product code"


def target(output):
    found = re.search(r"CMakeFiles/([^/]+)\.dir/", output)
    return found.group(1) if found else output


by_kind = collections.Counter()
steps = collections.Counter()
by_target = collections.Counter()
for output, seconds in newest.items():
    by_kind[kind(output)] += seconds
    steps[kind(output)] += 1
    by_target[target(output)] += seconds
total = sum(by_kind.values())
print(f"{len(newest)} steps, {total / 60:.1f} minutes of step time (the sum, not wall time)\n")
print("by kind of step:")
for name, seconds in by_kind.most_common():
    print(f"  {seconds / 60:7.1f} min {100 * seconds / total:5.1f}%  {steps[name]:5} steps  {name}")
print(f"\nthe {count} costliest targets:")
for name, seconds in by_target.most_common(count):
    print(f"  {seconds:8.1f} s  {name}")
print(f"\nthe {count} slowest translation units:")
units = sorted(((s, o) for o, s in newest.items() if o.endswith(".o")), reverse=True)
for seconds, output in units[:count]:
    print(f"  {seconds:8.1f} s  {output}")
