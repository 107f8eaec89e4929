#!/usr/bin/env bash
# End-to-end: the built editor in a real X server under a window manager finds the settings
# file through the running unit, loads it, and ends with status 0 when the window manager
# asks it to close.
# Usage: end_to_end.sh SOURCE_DIR EDITOR_EXECUTABLE
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/x_session.sh"
e2e_read_arguments "$@"

work=$(mktemp -d "${TMPDIR:-/tmp}/corvane-e2e.XXXXXX")
editor_pid=""
trap 'x_session_finish_test $? editor.err' EXIT
trap 'exit 130' INT TERM

mkdir -p "$work/sandbox"
demo_sandbox_create "$work/sandbox"
demo_sandbox_enter "$work/sandbox"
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

wait_until 15 demo_store_names_settings_file \
  || x_session_fail "settings store does not name $demo_settings_file: $(cat "$demo_store" 2>/dev/null || echo 'no store')"
grep -q "^show $HOST_UNIT" "$demo_scenario/calls.log" \
  || x_session_fail "the editor never asked the fake systemctl about $HOST_UNIT"
echo "loaded $demo_settings_file (named by the settings store)"

# _NET_CLOSE_WINDOW goes to the window manager, which sends WM_DELETE_WINDOW to the client.
wmctrl -i -c "$window_id" || x_session_fail "wmctrl could not ask the window manager to close $window_id"
wait_until 10 process_ended "$editor_pid" || x_session_fail "the editor still runs 10 s after the close request"
wait "$editor_pid"
editor_status=$?
editor_pid=""
[[ $editor_status -eq 0 ]] || x_session_fail "the editor ended with status $editor_status"
echo "PASS: closed through the window manager, exit status 0"
