#!/bin/sh
# Runs one compilation through ccache. A precompiled header's own compilation starts with the
# header it replaces removed: ccache takes `-include cmake_pch.hxx` with a `cmake_pch.hxx.gch`
# beside it for a compilation that uses that file, and then keys the new header on the old
# one's bytes instead of on the headers it is made from. Another clone that had the same old
# header (a cache hit, so the same bytes) and moved to other sources would then be handed this
# one, built from different headers: a stale header, and "redefinition of" errors in every file
# that includes a changed header again. Without the old file the key is the headers, as in a
# fresh clone.
header=false
output=
previous=
for argument in "$@"; do
  case "$previous" in
    -x) case "$argument" in c-header|c++-header) header=true ;; esac ;;
    -o) output=$argument ;;
  esac
  previous=$argument
done
if [ "$header" = true ] && [ -n "$output" ]; then
  rm -f -- "$output"
fi
exec "$@"
