#!/usr/bin/env bash
# End-to-end: the editor on a Wayland desktop, a headless weston with a private runtime folder.
# A driver built from the editor's window shows it, opens a tooltip and a toast and closes it
# with status 0; then the built editor itself starts, opens its titled window, finds the
# sandbox's settings file and keeps running.
# Usage: wayland.sh SOURCE_DIR EDITOR_EXECUTABLE DRIVER_EXECUTABLE
set -uo pipefail

[[ $# -eq 3 ]] || { echo "usage: $0 SOURCE_DIR EDITOR_EXECUTABLE DRIVER_EXECUTABLE" >&2; exit 2; }
source_dir=$(cd "$1" && pwd) || { echo "FAIL: no source folder $1" >&2; exit 1; }
editor="$2"
driver="$3"
source "$source_dir/e2e/x_session.sh"
source "$source_dir/scripts/demo_sandbox.sh"

[[ -x "$editor" ]] || x_session_fail "no executable editor at $editor"
[[ -x "$driver" ]] || x_session_fail "no executable driver at $driver"

# Missing pieces are failures; scripts/setup and scripts/test install both packages.
require_wayland_pieces() {
  command -v weston >/dev/null 2>&1 || x_session_fail "weston is missing (Debian package weston)"
  compgen -G "/usr/lib/*/libweston-*/headless-backend.so" >/dev/null \
    || x_session_fail "weston's headless backend is missing (Debian package weston)"
  compgen -G "/usr/lib/*/qt6/plugins/platforms/libqwayland-*.so" >/dev/null \
    || x_session_fail "Qt's wayland platform plugin is missing (Debian package qt6-wayland)"
}
require_wayland_pieces

work=$(mktemp -d "${TMPDIR:-/tmp}/corvane-wayland.XXXXXX")
editor_pid=""
trap 'x_session_finish_test $? weston.log driver.err editor.err' EXIT
trap 'exit 130' INT TERM

mkdir -p "$work/sandbox"
demo_sandbox_create "$work/sandbox"
unset WAYLAND_DISPLAY DISPLAY
demo_sandbox_enter "$work/sandbox" # XDG_RUNTIME_DIR is the sandbox's own folder, mode 0700
export WAYLAND_DISPLAY=corvane-e2e QT_QPA_PLATFORM=wayland

weston --backend=headless-backend.so --socket="$WAYLAND_DISPLAY" --idle-time=0 --width=1280 --height=800 \
  >"$work/weston.log" 2>&1 &
x_session_pids+=($!)
weston_pid=$!
weston_listens() {
  process_running "$weston_pid" || x_session_fail "weston ended at start-up"
  [[ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ]]
}
wait_until 20 weston_listens || x_session_fail "weston opened no socket $XDG_RUNTIME_DIR/$WAYLAND_DISPLAY in 20 s"
echo "weston listens on $XDG_RUNTIME_DIR/$WAYLAND_DISPLAY"

timeout 60 "$driver" >"$work/driver.out" 2>"$work/driver.err"
driver_status=$?
cat "$work/driver.out"
[[ $driver_status -eq 0 ]] || x_session_fail "the driver ended with status $driver_status: $(grep '^FAIL' "$work/driver.err")"
grep -q "^closed, event loop ended with status 0" "$work/driver.out" \
  || x_session_fail "the driver ended without closing the window"

# The client's own protocol log shows the titled top-level surface it asked the compositor for.
WAYLAND_DEBUG=client "$editor" >"$work/editor.out" 2>"$work/editor.err" &
editor_pid=$!
x_session_pids+=("$editor_pid")
titled_window_asked() {
  process_running "$editor_pid" || x_session_fail "the editor ended before opening its window"
  grep -qF "set_title(\"$EDITOR_TITLE\")" "$work/editor.err"
}
wait_until 30 titled_window_asked || x_session_fail "the editor asked for no window titled '$EDITOR_TITLE' in 30 s"
wait_until 15 demo_store_names_settings_file \
  || x_session_fail "settings store does not name $demo_settings_file: $(cat "$demo_store" 2>/dev/null || echo 'no store')"
sleep 2
process_running "$editor_pid" || x_session_fail "the editor ended on its own within 2 s"
! grep -qiE "Failed to create wl_display|could not connect" "$work/editor.err" \
  || x_session_fail "the editor reported a failed connection: $(grep -iE 'wl_display|could not connect' "$work/editor.err")"
echo "the editor opened '$EDITOR_TITLE', loaded $demo_settings_file and keeps running"
echo "PASS: shown, tooltip and toast over it, closed with status 0 on Wayland"
