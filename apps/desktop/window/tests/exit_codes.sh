#!/usr/bin/env bash
# The program's exit codes and their texts: 101 without a display; 101 when the set-up hook
# fails, once a window has said why (a database of a newer schema; a data folder that another
# back end holds, which leaves app.db untouched). Each start is a process of its own.
set -uo pipefail
program=$1
here=$(dirname "$0")
source "$here/session_common.sh"
need Xvfb xdotool openbox sqlite3 flock sha256sum

if [ -z "${VNT_WINDOW_SESSION:-}" ]; then
  in_own_display "1366x768x24" "$0" "$@"
fi
make_user_folders
openbox >/dev/null 2>&1 &
wm=$!
holder=""
cleanup() {
  [ -n "$holder" ] && kill "$holder" 2>/dev/null
  kill "$wm" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

env -u DISPLAY -u WAYLAND_DISPLAY "$program" >"$work/out.log" 2>"$work/err.log"
status=$?
[ "$status" -eq 101 ] || fail "without a display the program ended with $status, not 101"
grep -q "^error while running Vantorel: " "$work/err.log" || fail "no 'error while running Vantorel' text"

# Starts the program, waits for the window that says why the start failed and closes it; the
# program must then end with 101, the error's text ($1) on its standard error.
refused_start() {
  "$program" >"$work/out.log" 2>"$work/err.log" &
  local pid=$! dialog=""
  # Only a hang takes five minutes.
  for _ in $(seq 1 3000); do
    dialog=$(xdotool search --onlyvisible --name '^Vantorel could not start$' 2>/dev/null | head -n 1)
    [ -n "$dialog" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$dialog" ]; then
    kill "$pid" 2>/dev/null
    fail "no window said why the start failed ($1)"
  fi
  xdotool windowactivate --sync "$dialog" key Escape
  for _ in $(seq 1 600); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid"
    fail "the program did not end when its error window was closed ($1)"
  fi
  wait "$pid"
  local status=$?
  [ "$status" -eq 101 ] || fail "the program ended with $status, not 101 ($1)"
  grep -qF -- "$1" "$work/err.log" || fail "no '$1' text"
}

db_folder="$XDG_DATA_HOME/dev.vantorel.app/vantorel"
mkdir -p "$db_folder"
sqlite3 "$db_folder/app.db" \
  "CREATE TABLE schema_migrations (version INTEGER PRIMARY KEY, name TEXT NOT NULL, applied_at TEXT NOT NULL);
   INSERT INTO schema_migrations VALUES (9999, 'from a later release', '2030-01-01T00:00:00Z');" ||
  fail "cannot make the newer database"
refused_start "Failed to setup app: app core init failed: VNT-STORE-0001: The local app database failed."

# Another back end's hold on the folder: refused before app.db is read at all.
before=$(sha256sum "$db_folder/app.db")
# The holder is the sleep itself, so that ending it lets go of the lock.
(exec 9>"$db_folder/app.db.lock" && flock 9 && exec sleep 600) </dev/null >/dev/null 2>&1 &
holder=$!
# Until the holder has it.
for _ in $(seq 1 100); do
  flock -n "$db_folder/app.db.lock" true || break
  sleep 0.1
done
refused_start "Failed to setup app: app core init failed: VNT-STORE-0002: Vantorel is already running on this data folder."
grep -qF "Switch to the Vantorel window that is already open" "$work/err.log" ||
  fail "the refusal does not say what to do"
[ "$(sha256sum "$db_folder/app.db")" = "$before" ] || fail "the refused start changed app.db"
echo "ok"
