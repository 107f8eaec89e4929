#!/usr/bin/env bash
# End-to-end: the built editor in a real X server under a window manager finds the settings
# file through the running unit, loads it, and ends with status 0 when the window manager
# asks it to close.
# Usage: end_to_end.sh SOURCE_DIR EDITOR_EXECUTABLE
set -uo pipefail

[[ $# -eq 2 ]] || { echo "usage: $0 SOURCE_DIR EDITOR_EXECUTABLE" >&2; exit 2; }
source_dir=$(cd "$1" && pwd) || { echo "FAIL: no source folder $1" >&2; exit 1; }
editor="$2"
source "$source_dir/e2e/x_session.sh"

[[ -x "$editor" ]] || x_session_fail "no executable editor at $editor"
x_session_require_tools Xvfb openbox wmctrl xdotool

work=$(mktemp -d "${TMPDIR:-/tmp}/corvane-e2e.XXXXXX")
editor_pid=""
finish() {
  local status=$?
  if [[ -n "$editor_pid" ]] && process_running "$editor_pid"; then
    kill -KILL "$editor_pid" 2>/dev/null
  fi
  x_session_stop
  if [[ $status -ne 0 && -s "$work/editor.err" ]]; then
    echo "--- editor's standard error ---" >&2
    cat "$work/editor.err" >&2
  fi
  rm -rf "$work"
  exit "$status"
}
trap finish EXIT
trap 'exit 130' INT TERM

scenario="$work/scenario"
host_dir="$work/opt/corvane/hq"
settings_file="$host_dir/syncalsa_setting.inf"
store="$work/home/.config/CorvaneAlsaEditor/settings.json"
write_running_scenario "$scenario" "$host_dir"
cp "$source_dir/e2e/sample/syncalsa_setting.inf" "$settings_file"
editor_environment "$work" "$source_dir" "$scenario"
x_session_start "$work"
echo "X server $DISPLAY with openbox"

"$editor" >"$work/editor.out" 2>"$work/editor.err" &
editor_pid=$!
x_session_pids+=("$editor_pid")

window_managed() {
  process_running "$editor_pid" || x_session_fail "the editor ended before showing its window"
  managed_window_id "$EDITOR_TITLE" >/dev/null
}
wait_until 30 window_managed \
  || x_session_fail "no window titled exactly '$EDITOR_TITLE' within 30 s; the window manager lists:
$(wmctrl -l)"
window_id=$(managed_window_id "$EDITOR_TITLE")
echo "window $window_id is managed by the window manager"

# The store is written when the file has been loaded; it must name the unit's file.
store_names_settings_file() {
  [[ -f "$store" ]] && tr -d ' \t\n' <"$store" | grep -qF "\"last_config_path\":\"$settings_file\""
}
wait_until 15 store_names_settings_file \
  || x_session_fail "settings store does not name $settings_file: $(cat "$store" 2>/dev/null || echo 'no store')"
grep -q "^show $HOST_UNIT" "$scenario/calls.log" \
  || x_session_fail "the editor never asked the fake systemctl about $HOST_UNIT"
echo "loaded $settings_file (named by the settings store)"

# _NET_CLOSE_WINDOW goes to the window manager, which sends WM_DELETE_WINDOW to the client.
wmctrl -i -c "$window_id" || x_session_fail "wmctrl could not ask the window manager to close $window_id"
wait_until 10 process_ended "$editor_pid" || x_session_fail "the editor still runs 10 s after the close request"
wait "$editor_pid"
editor_status=$?
editor_pid=""
[[ $editor_status -eq 0 ]] || x_session_fail "the editor ended with status $editor_status"
echo "PASS: closed through the window manager, exit status 0"
