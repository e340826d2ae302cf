#!/usr/bin/env python3
"""GCC's -ftime-report on the slowest translation units of a cold build, summed by phase.

    bench/build/time_report.py <cold build folder> <build folder> [count] [cores]

Takes the <count> slowest objects from the cold folder's .ninja_log (default 6), compiles
each once more with its command from <build folder>/compile_commands.json plus -ftime-report
(the object is written to /tmp, the build is left as it is), pinned to [cores] (default 2-7),
and prints each unit's phases and their sum. -ftime-report slows the compiler itself, so read
its shares, not its seconds."""
import collections, json, pathlib, re, shlex, subprocess, sys, tempfile

cold = pathlib.Path(sys.argv[1])
build = pathlib.Path(sys.argv[2])
count = int(sys.argv[3]) if len(sys.argv) > 3 else 6
cores = sys.argv[4] if len(sys.argv) > 4 else "2-7"
newest = {}
for line in open(cold / ".ninja_log"):
    if not line.startswith("#"):
        start, end, _, output, _ = line.rstrip("\n").split("\t")
        newest[output] = (int(end) - int(start)) / 1000.0
commands = {e["output"] if "output" in e else shlex.split(e["command"])[shlex.split(e["command"]).index("-o") + 1]: e
            for e in json.load(open(build / "compile_commands.json"))}
slowest = [o for o, _ in sorted(newest.items(), key=lambda i: -i[1]) if o in commands][:count]

phases = collections.Counter()
phase = re.compile(r"^ (phase [^:]+?|template instantiation)\s+:.*?(\d+\.\d+) \(\s*\d+%\)\s+(\d+\.\d+)\s*\(\s*\d+%\)\s+(\d+\.\d+)")
for output in slowest:
    words = shlex.split(commands[output]["command"])
    words[words.index("-o") + 1] = tempfile.gettempdir() + "/time_report.o"
    run = subprocess.run(["taskset", "-c", cores, "nice", "-n", "10", *words, "-ftime-report"],
                         cwd=commands[output]["directory"], capture_output=True, text=True)
    mine = {}
    for line in run.stderr.splitlines():
        found = phase.match(line)
        if found:
            mine[found.group(1)] = float(found.group(4))
    total = sum(v for k, v in mine.items() if k.startswith("phase"))
    phases.update(mine)
    shares = ", ".join(f"{k.replace('phase ', '')} {100 * v / total:.0f}%"
                       for k, v in sorted(mine.items(), key=lambda i: -i[1]) if v >= 0.05 * total)
    print(f"{newest[output]:6.1f} s in the cold build  {output}\n         {shares}")
total = sum(v for k, v in phases.items() if k.startswith("phase"))
print("\nall of them: " + ", ".join(f"{k.replace('phase ', '')} {100 * v / total:.0f}%"
      for k, v in sorted(phases.items(), key=lambda i: -i[1]) if v >= 0.02 * total))
print("(template instantiation is counted inside parsing and deferred work, not beside them)")
