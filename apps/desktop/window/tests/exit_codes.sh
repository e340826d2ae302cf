#!/usr/bin/env bash
# The program's exit codes and their texts: 101 without a display, 101 when the set-up hook
# fails (a database of a newer schema), each in a process of its own.
set -uo pipefail
program=$1
here=$(dirname "$0")
source "$here/session_common.sh"
need xvfb-run sqlite3
make_user_folders

env -u DISPLAY -u WAYLAND_DISPLAY "$program" >"$work/out.log" 2>"$work/err.log"
status=$?
[ "$status" -eq 101 ] || fail "without a display the program ended with $status, not 101"
grep -q "^error while running Vantorel: " "$work/err.log" || fail "no 'error while running Vantorel' text"

db_folder="$XDG_DATA_HOME/dev.vantorel.app/vantorel"
mkdir -p "$db_folder"
sqlite3 "$db_folder/app.db" \
  "CREATE TABLE schema_migrations (version INTEGER PRIMARY KEY, name TEXT NOT NULL, applied_at TEXT NOT NULL);
   INSERT INTO schema_migrations VALUES (9999, 'from a later release', '2030-01-01T00:00:00Z');" ||
  fail "cannot make the newer database"
timeout 400 xvfb-run -a -s "-screen 0 1366x768x24" "$program" >"$work/out.log" 2>"$work/err.log"
status=$?
[ "$status" -eq 101 ] || fail "with a newer database the program ended with $status, not 101"
grep -q "^Failed to setup app: app core init failed: VNT-" "$work/err.log" ||
  fail "no 'Failed to setup app: app core init failed' text"
echo "ok"
