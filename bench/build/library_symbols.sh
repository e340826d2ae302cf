#!/usr/bin/env bash
# What each static library defines for others and what it takes from outside, by name, to
# compare two builds whose objects are cut differently (files compiled one by one or in
# batches):
#   bench/build/library_symbols.sh <build folder> > symbols.txt
# For every lib*.a below the folder: "defines" the global symbols of its members (strong ones;
# weak ones, the template instances and inline functions an inliner may keep out of line or
# not, apart as "weak"), and "uses" the symbols a member needs that no member defines. Two
# builds of the same sources that call the same outside functions list the same uses; a
# file's own (anonymous namespace or static) names are local and not listed.
set -euo pipefail
cd "$1"
find . -name 'lib*.a' | sort | while read -r archive; do
  name=$(basename "$archive")
  nm -C --defined-only "$archive" 2>/dev/null |
    awk -v lib="$name" 'NF >= 3 && $2 ~ /^[TDBRGWVu]$/ {
                          kind = $2 ~ /^[WVu]$/ ? "weak" : "defines"
                          $1 = ""; $2 = ""; sub(/^  /, ""); print lib "  " kind " " $0 }' |
    sort -u > /tmp/library_symbols.$$
  nm -C --defined-only "$archive" 2>/dev/null |
    awk 'NF >= 3 { $1 = ""; $2 = ""; sub(/^  /, ""); print }' |
    sort -u > /tmp/library_symbols.defined.$$
  nm -C -u "$archive" 2>/dev/null | awk 'NF >= 2 { $1 = ""; sub(/^ /, ""); print }' | sort -u |
    comm -23 - /tmp/library_symbols.defined.$$ | sed "s|^|$name  uses |"
  cat /tmp/library_symbols.$$
  rm -f /tmp/library_symbols.$$ /tmp/library_symbols.defined.$$
done
