#!/usr/bin/env bash
# Clones that share a cache and move to other commits, as `git pull` does, to see what the cache
# hands a precompiled header:
#   bench/build/pch_pull.sh <folder> <clone>:<commit>[+<target>,...] ...
# Each step checks out the commit in <folder>/<clone> (cloned from this repository on first
# use), configures it without tests and with every file compiled alone, and builds the
# core's precompiled header and one of its files (the targets after + besides), pinned to
# cores VNT_BENCH_CORES (default 2-7) with two jobs. The cache is <folder>/ccache, a cache of
# its own, so the shared one is left alone. Each step prints ninja's result, the "redefinition"
# lines and the cache's results. VNT_OVERLAY names files of this working tree to copy over
# each checkout (e.g. the cache settings, to try them on older commits). The fault:
#   bench/build/pch_pull.sh /tmp/pull A:11899c4f^ A:11899c4f B:11899c4f^ \
#     B:HEAD+components/app-core/CMakeFiles/vnt_app-core.dir/src/capsules/retention_pass.cpp.o
set -uo pipefail
source=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
root=$1
shift
mkdir -p "$root"
export CCACHE_DIR=$root/ccache CCACHE_MAXSIZE=20G
object=components/app-core/CMakeFiles/vnt_app-core.dir/src/assistant/intent_planner.cpp.o
n=0
for step in "$@"; do
  n=$((n + 1))
  clone=${step%%:*} commit=${step#*:} extra=
  case "$commit" in *+*) extra=${commit#*+} commit=${commit%%+*} ;; esac
  [ -d "$root/$clone" ] || git clone -q "$source" "$root/$clone"
  git -C "$root/$clone" checkout -q -f "$(git -C "$source" rev-parse "$commit")"
  for file in ${VNT_OVERLAY:-}; do cp "$source/$file" "$root/$clone/$file"; done
  cmake -S "$root/$clone" -B "$root/$clone/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVNT_BUILD_TESTS=OFF -DVNT_BUILD_BENCH=OFF -DVNT_UNITY_BATCH=0 > "$root/$n-configure.log" 2>&1 ||
    { echo "step $n: $clone at $commit: configuration failed ($root/$n-configure.log)"; continue; }
  CCACHE_STATSLOG="$root/$n-stats.log" taskset -c "${VNT_BENCH_CORES:-2-7}" \
    ninja -C "$root/$clone/build" -j2 "$object" ${extra//,/ } > "$root/$n-build.log" 2>&1
  result=$?
  echo "step $n: $clone at $commit: ninja exit $result," \
    "$(grep -c -E 'redefinition|multiple definition' "$root/$n-build.log") redefinition lines," \
    "$(grep -v '^#' "$root/$n-stats.log" | grep -E '^(direct_cache_hit|preprocessed_cache_hit|cache_miss)$' |
       sort | uniq -c | tr -s ' \n' ' ')"
done
