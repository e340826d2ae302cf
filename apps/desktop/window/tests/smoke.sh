#!/usr/bin/env bash
# The real window under a virtual X display with openbox, on the interface built into the
# program: the splash screen first, then the page pings the back end, loads the catalogue and
# reports ready; "main" is shown fitted to the screen (SCREEN, default 1366x768, fitted to FITTED,
# default 1350x656), the splash screen is gone, and a second start hands over and ends while the
# first keeps running. Ctrl+= in the page zooms the window and stores "appearance"/"uiScale" 110.
set -uo pipefail
program=$1
screen=${2:-1366x768}
fitted=${3:-1350x656}
here=$(dirname "$0")
source "$here/session_common.sh"
need Xvfb xdotool openbox sqlite3
make_user_folders

if [ -z "${VNT_WINDOW_SESSION:-}" ]; then
  in_own_display "${screen}x24" "$0" "$@"
fi

openbox >/dev/null 2>&1 &
wm=$!
"$program" >"$work/out.log" 2>"$work/err.log" &
pid=$!
cleanup() { kill "$pid" "$wm" 2>/dev/null; wait "$pid" "$wm" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

# The splash screen shows while the back end starts.
splash=()
for _ in $(seq 1 600); do
  mapfile -t splash < <(xdotool search --onlyvisible --name '^Vantorel$' 2>/dev/null)
  [ "${#splash[@]}" -ge 1 ] && break
  sleep 0.1
done
[ "${#splash[@]}" -ge 1 ] || fail "no window became visible (the splash screen)"

# The page calls core_ping, then launch_ready; only a hang takes five minutes.
wait_for_text "the main window is revealed by=launch_ready" 3000 "$work/err.log" ||
  fail "launch_ready did not reveal the main window"

windows=()
for _ in $(seq 1 100); do
  mapfile -t windows < <(xdotool search --onlyvisible --name '^Vantorel$' 2>/dev/null)
  [ "${#windows[@]}" -eq 1 ] && break
  sleep 0.1
done
[ "${#windows[@]}" -eq 1 ] || fail "expected one visible window (the splash screen closed), found ${#windows[@]}"
geometry=$(xdotool getwindowgeometry --shell "${windows[0]}")
eval "$geometry"
[ "${WIDTH}x${HEIGHT}" = "$fitted" ] || fail "main is ${WIDTH}x${HEIGHT}, not fitted to $fitted on $screen"
# Moved 8 pixels below the top and centred; the frame's border and title bar come on top.
[ "$X" -ge 8 ] && [ "$X" -le 16 ] && [ "$Y" -ge 8 ] && [ "$Y" -le 80 ] ||
  fail "main is at $X,$Y, not near 8,8"

timeout 60 "$program" >"$work/second.log" 2>&1
second=$?
[ "$second" -eq 0 ] || fail "the second start ended with $second: $(cat "$work/second.log")"
grep -q "already running: its window was brought forward" "$work/second.log" ||
  fail "the second start did not say it brought the window forward: $(cat "$work/second.log")"
kill -0 "$pid" 2>/dev/null || fail "the first instance ended when the second started"

# The page's scale key: ui_set_zoom zooms the main window, then stores the percent.
db="$work/data/dev.vantorel.app/vantorel/app.db"
xdotool windowactivate --sync "${windows[0]}" >/dev/null 2>&1
xdotool key ctrl+equal
scale=
for _ in $(seq 1 300); do
  scale=$(sqlite3 "$db" "SELECT value FROM settings WHERE group_id = 'appearance' AND key = 'uiScale'" 2>/dev/null)
  [ "$scale" = "110" ] && break
  sleep 0.1
done
[ "$scale" = "110" ] || fail "Ctrl+= did not store the scale 110 (stored: ${scale:-nothing})"

kill -TERM "$pid"
wait "$pid"
status=$?
[ "$status" -eq 0 ] || fail "the program ended with $status on SIGTERM"
echo "ok"
