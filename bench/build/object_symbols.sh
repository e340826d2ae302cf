#!/usr/bin/env bash
# The symbols each object defines and uses, by name, to compare two builds of the same sources
# with different build settings (a precompiled header included or not):
#   bench/build/object_symbols.sh <build folder> <objects file> > symbols.txt
# The objects file lists objects one a line, as the build folder names them (cold_objects.sh
# takes the same list). Two builds that call the same functions list the same undefined
# symbols; the defined ones may differ by the template instances the inliner kept out of line
# and by inline variables that a larger set of headers brings along.
set -euo pipefail
cd "$1"
while read -r object; do
  nm -C --defined-only "$object" | awk 'NF >= 3 && $3 !~ /^\.L/ { $1 = ""; sub(/^ [^ ]+ /, ""); print "  defines " $0 }' |
    sort -u |
    sed "s|^|$object|"
  nm -C -u "$object" | awk '{ $1 = ""; print "  uses" $0 }' | sort -u | sed "s|^|$object|"
done < "$2"
