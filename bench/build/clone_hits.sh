#!/usr/bin/env bash
# How much of a build a fresh clone in another folder takes from ccache:
#   bench/build/clone_hits.sh <first folder> <second folder> [targets...]
# Clones this repository's HEAD into both folders (which must not exist), builds the targets
# (default: everything) in the first to fill the cache, then in the second, each pinned to
# cores 2-7 (or those VNT_BENCH_CORES names) with two jobs, and prints the second build's
# ccache results. The counts come from a stats log of each build's own (CCACHE_STATSLOG), so
# the shared cache's counters are left alone (no `ccache -z`). Remove both folders afterwards.
set -euo pipefail
source=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
first=$1 second=$2
shift 2
for folder in "$first" "$second"; do
  git clone -q "$source" "$folder"
  git -C "$folder" checkout -q "$(git -C "$source" rev-parse HEAD)"
  cmake -S "$folder" -B "$folder/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVNT_BUILD_TESTS=ON -DVNT_BUILD_BENCH=OFF > /dev/null
  rm -f "$folder/ccache-stats.log"
  CCACHE_STATSLOG="$folder/ccache-stats.log" /usr/bin/time -f "$folder: %e s wall, %U+%S s CPU" \
    taskset -c "${VNT_BENCH_CORES:-2-7}" nice -n 10 ninja -C "$folder/build" -j2 "$@" > "$folder/build.log"
done
echo "the second clone's compilations ($second/ccache-stats.log):"
grep -v '^#' "$second/ccache-stats.log" | grep -E '^(direct_cache_hit|preprocessed_cache_hit|cache_miss)$' |
  sort | uniq -c
echo "its misses:"
awk '/^#/ {file = $2} /^cache_miss$/ {print "  " file}' "$second/ccache-stats.log"
