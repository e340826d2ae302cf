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
