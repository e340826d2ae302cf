#!/usr/bin/env bash
# CPU time of compiling the objects of some targets cold, in an already built folder:
#   bench/build/cold_objects.sh <build folder> <cores> <jobs> [target... | @objects file]
# Removes every object of the named targets (CMakeFiles/<target>.dir/; with none named, every
# object of the folder: in a folder configured without tests, the product code), or the objects
# an @file lists one a line (as the build folder names them), and every precompiled
# header, then builds those objects again (only them: no archive, no link) with the cache off,
# pinned to the cores given, under /usr/bin/time -v. The headers they are compiled with are
# rebuilt with them and counted. Toggle the product libraries' precompiled headers with
# `cmake -S . -B <build> -DVNT_PRODUCT_PCH=OFF` (or ON); per-step times are in the build
# folder's .ninja_log afterwards (bench/build/ninja_profile.py).
set -euo pipefail
build=$1 cores=$2 jobs=$3
shift 3
cd "$build"
objects=$(python3 - "$@" <<'PY'
import json, os, shlex, sys
listed, wanted = set(), []
for name in sys.argv[1:]:
    if name.startswith("@"):
        listed |= set(open(name[1:]).read().split())
    else:
        wanted.append(f"CMakeFiles/{name}.dir/")
if not listed and not wanted:
    wanted = [""]
for entry in json.load(open("compile_commands.json")):
    words = shlex.split(entry["command"])
    output = words[words.index("-o") + 1]
    if output in listed or any(w in output for w in wanted):
        if os.path.exists(output):
            os.remove(output)
        print(output)
PY
)
find . -name 'cmake_pch.hxx.gch' -delete
echo "load before: $(uptime)"
# ninja's own lines go to cold_objects.log; the time figures and any failure are printed.
CCACHE_DISABLE=1 /usr/bin/time -v -o cold_objects.time taskset -c "$cores" nice -n 10 \
  ninja -j"$jobs" $objects > cold_objects.log 2>&1 || { tail -40 cold_objects.log; exit 1; }
echo "load after:  $(uptime)"
echo "steps: $(grep -c '^\[' cold_objects.log); precompiled headers rejected: $(grep -c 'invalid-pch' cold_objects.log || true)"
grep -E 'User time|System time|Elapsed|Maximum resident' cold_objects.time
