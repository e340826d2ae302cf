#!/usr/bin/env bash
# CPU time of compiling the test code cold, in an already built folder:
#   bench/build/cold_test_code.sh <build folder> [cores] [jobs] [targets...]
# Removes the objects of every file compiled as test code (the files built with -O0 -g1, see
# vnt_test_unit_options, and the precompiled header they use), then rebuilds with the cache
# off, pinned to the cores given (default 2-7, two jobs), under /usr/bin/time -v. The libraries
# stay built, so the figure is the test code's own, plus the links and test listings it redoes.
# With targets named (test programs), only those are built again, with the test helpers they
# link. Toggle the precompiled header with `cmake -S . -B <build> -DVNT_TEST_PCH=OFF` (or ON).
set -euo pipefail
build=${1:-build}
cores=${2:-2-7}
jobs=${3:-2}
shift $(($# < 3 ? $# : 3))
cd "$build"
python3 - <<'PY'
import json, os, shlex
for entry in json.load(open("compile_commands.json")):
    words = shlex.split(entry["command"])
    if "-O0" in words and "-g1" in words:
        output = words[words.index("-o") + 1]
        if os.path.exists(output):
            os.remove(output)
PY
find . -path '*vnt_test_pch.dir*' -name '*.gch' -delete
echo "load before: $(uptime)"
# ninja's own lines go to cold_test_code.log; the time figures and any failure are printed.
CCACHE_DISABLE=1 /usr/bin/time -v -o cold_test_code.time taskset -c "$cores" nice -n 10 \
  ninja -j"$jobs" "$@" > cold_test_code.log 2>&1 || { tail -40 cold_test_code.log; exit 1; }
echo "load after:  $(uptime)"
echo "steps: $(grep -c '^\[' cold_test_code.log); precompiled headers rejected: $(grep -c 'invalid-pch' cold_test_code.log || true)"
grep -E 'User time|System time|Elapsed|Maximum resident' cold_test_code.time
