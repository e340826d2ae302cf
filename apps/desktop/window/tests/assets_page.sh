#!/usr/bin/env bash
# A page of its own served with --assets: the "vantorel" scheme is a secure context with random
# UUIDs, and a localStorage value written before a restart is read after it. The page reports
# through the diff view setting, read back from app.db after each start. The folder has its own
# splash page: without it the splash window would be served the index page and run the probe too.
set -uo pipefail
program=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/session_common.sh"
need Xvfb openbox sqlite3
make_user_folders

if [ -z "${VNT_WINDOW_SESSION:-}" ]; then
  in_own_display "1280x800x24" "$0" "$@"
fi

openbox >/dev/null 2>&1 &
wm=$!
pid=
cleanup() { [ -n "$pid" ] && kill "$pid" 2>/dev/null; kill "$wm" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
db="$XDG_DATA_HOME/dev.vantorel.app/vantorel/app.db"

start_and_report() {
  : >"$work/err.log"
  "$program" --assets "$here/assets-page" >"$work/out.log" 2>"$work/err.log" &
  pid=$!
  wait_for_text "the main window is revealed by=launch_ready" 3000 "$work/err.log" ||
    fail "start $1: the probe page did not reach launch_ready"
  report=$(sqlite3 "$db" "SELECT value FROM settings WHERE group_id = 'diff-tools' AND key = 'viewMode'")
  kill -TERM "$pid"
  wait "$pid"
  local status=$?
  pid=
  [ "$status" -eq 0 ] || fail "start $1: the program ended with $status on SIGTERM"
}

start_and_report 1
[ "$report" = "unified" ] ||
  fail "first start reported '$report': expected a secure context with crypto.randomUUID ('unified')"
start_and_report 2
[ "$report" = "compact" ] ||
  fail "second start reported '$report': the value written before the restart was not read ('compact')"
echo "ok"
