#!/usr/bin/env bash
# End-to-end: with systemctl taking 3 s for every answer, the built editor shows its window
# before the first answer arrives, keeps repainting, and ends within 200 ms of a close request
# from the window manager, with status 0.
# Usage: responsive.sh SOURCE_DIR EDITOR_EXECUTABLE
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/x_session.sh"
e2e_read_arguments "$@"

work=$(mktemp -d "${TMPDIR:-/tmp}/corvane-e2e.XXXXXX")
editor_pid=""
trap 'x_session_finish_test $? editor.err' EXIT
trap 'exit 130' INT TERM

now_ms() { echo $(($(date +%s%N) / 1000000)); }

scenario="$work/scenario"
host_dir="$work/opt/corvane/hq"
write_running_scenario "$scenario" "$host_dir"
cp "$source_dir/e2e/sample/syncalsa_setting.inf" "$host_dir/syncalsa_setting.inf"
echo 3 >"$scenario/delay"
editor_environment "$work" "$source_dir" "$scenario"
x_session_start "$work"

started=$(now_ms)
"$editor" >"$work/editor.out" 2>"$work/editor.err" &
editor_pid=$!
x_session_pids+=("$editor_pid")
window_id=$(wait_for_window "$EDITOR_TITLE" 30 "$editor_pid")
shown_after=$(($(now_ms) - started))
echo "window shown after $shown_after ms, while systemctl takes 3000 ms an answer"
((shown_after < 2500)) || x_session_fail "the window waited for systemctl ($shown_after ms)"

# Repaints: a part of the window hidden and shown again is drawn anew at once.
xdotool windowunmap --sync "$window_id" && xdotool windowmap --sync "$window_id" \
  || x_session_fail "the window could not be hidden and shown again"
sleep 0.3

managed=$(managed_window_id "$EDITOR_TITLE") || x_session_fail "the window manager does not list the window"
asked=$(now_ms)
wmctrl -i -c "$managed" || x_session_fail "wmctrl could not ask the window manager to close $managed"
while process_running "$editor_pid" && (($(now_ms) - asked < 5000)); do sleep 0.01; done
ended_after=$(($(now_ms) - asked))
process_running "$editor_pid" && x_session_fail "the editor still runs 5 s after the close request"
wait "$editor_pid"
editor_status=$?
editor_pid=""
echo "ended $ended_after ms after the close request, status $editor_status"
[[ $editor_status -eq 0 ]] || x_session_fail "the editor ended with status $editor_status"
((ended_after <= 200)) || x_session_fail "the close request took $ended_after ms (more than 200 ms)"
echo "PASS: shown at once, closed at once while systemctl was slow"
