#!/usr/bin/env bash
# End-to-end: the demo that scripts/run --demo opens (run_demo of scripts/demo_sandbox.sh),
# in a real X server under a window manager, with a real home that cannot be written and
# that names a settings file of its own. The demo must show its title mark, load the
# sandbox's copy of the sample through the stand-in unit, apply an edit and restart the unit
# when "反映して再起動" is pressed with real keys, and close; afterwards its sandbox is gone
# and the home and the sample are byte for byte as before.
# Usage: demo.sh SOURCE_DIR EDITOR_EXECUTABLE
# Exit status 77 (skipped) only when this machine cannot make a folder read-only for root.
set -uo pipefail

# Root ignores permission bits: its read-only home is a read-only bind mount, made in a mount
# namespace of this test's own so that the machine's mounts stay as they are.
if [[ $(id -u) -eq 0 && -z "${CORVANE_DEMO_TEST_NAMESPACE:-}" ]]; then
  if ! unshare --mount --propagation private true 2>/dev/null; then
    echo "SKIP: root cannot get a private mount namespace (unshare --mount) for a read-only home here"
    exit 77
  fi
  CORVANE_DEMO_TEST_NAMESPACE=1 exec unshare --mount --propagation private bash "$0" "$@"
fi

source "$(dirname "${BASH_SOURCE[0]}")/x_session.sh"
e2e_read_arguments "$@"
# wmctrl prints window titles in the locale's encoding; the demo's title is not ASCII.
export LC_ALL=C.UTF-8

DEMO_TITLE="$EDITOR_TITLE (デモ)"
APPLY_RESTART_TITLE="反映して再起動（推奨）"
sample="$source_dir/e2e/sample/syncalsa_setting.inf"

work=$(mktemp -d "${TMPDIR:-/tmp}/corvane-e2e-demo.XXXXXX")
home="$work/real-home"
finish() {
  local status=$?
  x_session_stop
  if [[ $status -ne 0 ]]; then
    echo "--- the demo's output ---" >&2
    cat "$work/demo.out" "$work/demo.err" >&2 2>/dev/null
  fi
  umount "$home" 2>/dev/null
  chmod -R u+w "$home" 2>/dev/null
  rm -rf "$work"
  exit "$status"
}
trap finish EXIT
trap 'exit 130' INT TERM

# A home as a user of the real editor has it, with a settings file named by the environment.
mkdir -p "$home/.config/CorvaneAlsaEditor" "$home/CorvaneALSAHostSettingEditor/backup/auto" "$home/mine" "$home/.cache"
printf '{\n  "last_config_path": "%s"\n}\n' "$home/mine/syncalsa_setting.inf" \
  >"$home/.config/CorvaneAlsaEditor/settings.json"
printf '[General]\nName=my own host\n' >"$home/mine/syncalsa_setting.inf"
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" \
  XDG_DATA_HOME="$home/.local/share" XDG_STATE_HOME="$home/.local/state"
export CORVANE_ALSA_CONFIG_PATH="$home/mine/syncalsa_setting.inf"

if [[ $(id -u) -eq 0 ]]; then
  mount --bind "$home" "$home" && mount -o remount,bind,ro "$home" \
    || x_session_fail "cannot bind-mount $home read-only in this test's mount namespace"
else
  chmod -R a-w "$home"
fi
! touch "$home/probe" 2>/dev/null || x_session_fail "$home is still writable"

# Every entry below $1: type, mode, size, time of change and path, then each file's hash.
tree_snapshot() {
  (cd "$1" && find . -printf '%y %m %s %T@ %p\n' | sort && find . -type f -exec sha256sum {} + | sort)
}
home_before=$(tree_snapshot "$home")
sample_before=$(sha256sum <"$sample")

x_session_start "$work"
echo "X server $DISPLAY with openbox"

export TMPDIR="$work/tmp"
mkdir "$TMPDIR"
bash -c 'source "$1/scripts/demo_sandbox.sh" && run_demo "$2"' demo "$source_dir" "$editor" \
  >"$work/demo.out" 2>"$work/demo.err" &
demo_pid=$!
x_session_pids+=("$demo_pid")

demo_sandbox_made() {
  process_running "$demo_pid" || x_session_fail "the demo ended before making its sandbox"
  compgen -G "$TMPDIR/corvane-demo.*" >/dev/null
}
wait_until 10 demo_sandbox_made || x_session_fail "no sandbox in $TMPDIR within 10 s"
sandbox=$(compgen -G "$TMPDIR/corvane-demo.*")
demo_sandbox_paths "$sandbox"

main=$(wait_for_window "$DEMO_TITLE" 30 "$demo_pid") || exit 1
editor_pid=$(xdotool getwindowpid "$main") || x_session_fail "the window $main names no process"
x_session_pids+=("$editor_pid")
echo "window '$DEMO_TITLE' shown by process $editor_pid"

wait_until 15 demo_store_names_settings_file \
  || x_session_fail "the sandbox's settings store does not name $demo_settings_file: $(cat "$demo_store" 2>/dev/null || echo 'no store')"
wait_for_quiet_log "$demo_scenario/calls.log"
grep -q "^show $HOST_UNIT --property=LoadState --property=ActiveState" "$demo_scenario/calls.log" \
  || x_session_fail "the header never asked the stand-in systemctl for the state of $HOST_UNIT"
echo "loaded $demo_settings_file; the state of $HOST_UNIT was asked for"

# The path field has the focus at start; shift+Tab reaches the editor. There BufferSize=256
# becomes 512. Six shift+Tabs go back over バックアップ履歴, バックアップを開く, バックアップ作成,
# 一時保存 and ALSA Host再起動 to 反映して再起動, which the found unit has enabled.
buffer_line=$(grep -n '^BufferSize=256$' "$sample" | cut -d: -f1)
[[ -n "$buffer_line" ]] || x_session_fail "the sample has no line BufferSize=256"
xdotool windowactivate --sync "$main"
xdotool key --delay 80 shift+Tab ctrl+Home
xdotool key --delay 20 --repeat $((buffer_line - 1)) Down
xdotool key --delay 40 End BackSpace BackSpace BackSpace
xdotool type --delay 80 512
xdotool key --delay 80 shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab space

# The question's default answer is Yes.
question=$(wait_for_window "$APPLY_RESTART_TITLE" 10 "$editor_pid") \
  || x_session_fail "the key presses did not reach 反映して再起動: has the button row changed?"
xdotool windowactivate --sync "$question" key Return

restart_logged() { grep -qx "restart $HOST_UNIT" "$demo_scenario/calls.log"; }
wait_until 20 restart_logged || x_session_fail "the apply never restarted $HOST_UNIT: $(cat "$demo_scenario/calls.log")"
another_answer_window() {
  local id
  id=$(visible_window_id "$APPLY_RESTART_TITLE") && [[ "$id" != "$question" ]]
}
wait_until 20 another_answer_window || x_session_fail "no answer window after the apply"
answer=$(visible_window_id "$APPLY_RESTART_TITLE")
xdotool windowactivate --sync "$answer" key Return

grep -qx 'BufferSize=512' "$demo_settings_file" || x_session_fail "the sandbox's settings file did not get BufferSize=512"
cmp -s "$sample" "$demo_settings_file.bak" || x_session_fail "the stand-in pkexec's script kept no copy of the old text"
[[ $(grep -c '^bash -c ' "$sandbox/pkexec.log") -eq 1 ]] \
  || x_session_fail "the stand-in pkexec did not run exactly one apply: $(cat "$sandbox/pkexec.log" 2>/dev/null)"
compgen -G "$demo_home/CorvaneALSAHostSettingEditor/backup/auto/*.inf" >/dev/null \
  || x_session_fail "no automatic backup in the sandbox's home"
journal=$(FAKE_SYSTEMCTL_SCENARIO="$demo_scenario" "$sandbox/bin/journalctl" -u "$HOST_UNIT" -n 2 --no-pager)
grep -q "Stopped $HOST_UNIT" <<<"$journal" && grep -q "Started $HOST_UNIT" <<<"$journal" \
  || x_session_fail "the stand-in journal does not end with the restart: $journal"
echo "applied BufferSize=512 and restarted $HOST_UNIT in the sandbox"

# _NET_CLOSE_WINDOW goes to the window manager, which sends WM_DELETE_WINDOW to the client.
wmctrl -i -c "$(printf '0x%08x' "$main")" || x_session_fail "wmctrl could not ask the window manager to close $main"
wait_until 10 process_ended "$demo_pid" || x_session_fail "the demo still runs 10 s after the close request"
wait "$demo_pid"
demo_status=$?
[[ $demo_status -eq 0 ]] || x_session_fail "the demo ended with status $demo_status"

[[ ! -e "$sandbox" ]] || x_session_fail "the demo left its sandbox $sandbox behind"
[[ -z "$(ls -A "$TMPDIR")" ]] || x_session_fail "the demo left files in TMPDIR: $(ls -A "$TMPDIR")"
[[ "$(tree_snapshot "$home")" == "$home_before" ]] || x_session_fail "the real home changed:
$(diff <(echo "$home_before") <(tree_snapshot "$home"))"
[[ "$(sha256sum <"$sample")" == "$sample_before" ]] || x_session_fail "the sample $sample changed"
echo "PASS: the demo closed with status 0, removed its sandbox and left the home and the sample as they were"
