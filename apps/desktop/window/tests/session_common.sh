# Shared by the window's tests: a temporary HOME, data and runtime folder for one program,
# and the tools a display session needs. Sourced, never run.
need() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || { echo "$tool is not installed: run scripts/bootstrap, which installs it"; exit 77; }
  done
}

make_user_folders() {
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/home" "$work/data" "$work/runtime"
  chmod 700 "$work/runtime"
  export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime" NO_AT_BRIDGE=1
}

# Waits up to $2 tenths of a second for the text $1 in the file $3.
wait_for_text() {
  for _ in $(seq 1 "$2"); do
    grep -q -- "$1" "$3" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

fail() {
  echo "FAIL: $*"
  [ -f "$work/err.log" ] && { echo "--- program's standard error"; grep -v 'INFO app_store' "$work/err.log"; }
  exit 1
}

# Runs "$@" (this script again) on a virtual display of its own, with screen geometry $1
# (WxHxD), and exits with its code. Xvfb picks a free display number itself (-displayfd):
# `xvfb-run -a` picks the first number without a lock file and starts the server after, so two
# tests started side by side could take the same one.
in_own_display() {
  local screen=$1
  shift
  local own
  own=$(mktemp -d)
  local number_file="$own/display"
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$number_file" >"$own/xvfb.log" 2>&1 &
  local server=$!
  for _ in $(seq 1 300); do
    [ -s "$number_file" ] && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
  done
  if [ ! -s "$number_file" ]; then
    kill "$server" 2>/dev/null
    echo "FAIL: the virtual display did not start"
    cat "$own/xvfb.log"
    rm -rf "$own"
    exit 1
  fi
  local code=0
  DISPLAY=":$(tr -d '[:space:]' <"$number_file")" VNT_WINDOW_SESSION=1 bash "$@" || code=$?
  kill "$server" 2>/dev/null
  wait "$server" 2>/dev/null
  rm -rf "$own"
  exit "$code"
}
