# Sourced by the end-to-end tests, scripts/screenshots and scripts/perf: a private X server
# with a window manager, and ways to wait for windows and programs. The editor's outside
# programs and home come from scripts/demo_sandbox.sh.
# Every process started here is recorded in x_session_pids and ended by x_session_stop.

x_session_pids=()
# Debian packages of the tools used here and by the scripts that source this file; without a
# Japanese font every label of the editor would be empty boxes in the screenshots.
X_SESSION_PACKAGES=(xvfb openbox wmctrl xdotool imagemagick fonts-ipafont-gothic)
EDITOR_TITLE="Corvane ALSA Host Setting Editor for Linux 1.0"

x_session_fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The arguments of an end-to-end test, SOURCE_DIR EDITOR_EXECUTABLE: sets source_dir and
# editor, loads scripts/demo_sandbox.sh and checks that the editor and the X tools are there.
e2e_read_arguments() {
  [[ $# -eq 2 ]] || { echo "usage: $0 SOURCE_DIR EDITOR_EXECUTABLE" >&2; exit 2; }
  source_dir=$(cd "$1" && pwd) || x_session_fail "no source folder $1"
  editor="$2"
  source "$source_dir/scripts/demo_sandbox.sh"
  [[ -x "$editor" ]] || x_session_fail "no executable editor at $editor"
  x_session_require_tools Xvfb openbox wmctrl xdotool
}

# A missing tool is a failure, never a reason to skip.
x_session_require_tools() {
  local tool package missing=()
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 && continue
    case "$tool" in
      Xvfb) package=xvfb ;;
      import | convert) package=imagemagick ;;
      *) package="$tool" ;;
    esac
    missing+=("$tool (Debian package $package)")
  done
  [[ ${#missing[@]} -eq 0 ]] || x_session_fail "missing tools: ${missing[*]}"
}

# Alive and not yet a zombie: kill -0 alone also succeeds for a child that has ended but was
# not waited for. Read with builtins only, since timing loops call it.
process_running() {
  local stat
  read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
  stat="${stat##*) }"
  [[ "${stat%% *}" != Z ]]
}

process_ended() {
  ! process_running "$1"
}

# Polls "$@" every 50 ms until it succeeds or the seconds run out.
wait_until() {
  local seconds="$1"
  shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.05
  done
}

# Xvfb picks a free display itself (-displayfd), so parallel runs never collide; it writes
# the number only once it accepts connections.
x_session_start() {
  local work="$1" geometry="${2:-1280x800x24}"
  local display_file="$work/display"
  : >"$display_file"
  Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp -noreset 3>"$display_file" \
    >"$work/xvfb.log" 2>&1 &
  x_session_pids+=($!)
  wait_until 20 test -s "$display_file" \
    || x_session_fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  export DISPLAY=":$(head -n1 "$display_file")" QT_QPA_PLATFORM=xcb
  unset WAYLAND_DISPLAY
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  x_session_pids+=($!)
  # wmctrl -m answers only once a window manager has announced itself on the root window.
  wait_until 20 wmctrl -m >/dev/null 2>&1 \
    || x_session_fail "openbox did not take over $DISPLAY: $(cat "$work/openbox.log")"
}

# Ends every recorded process, newest first, and waits for each.
x_session_stop() {
  local index pid
  for ((index = ${#x_session_pids[@]} - 1; index >= 0; index--)); do
    pid="${x_session_pids[index]}"
    if process_running "$pid"; then
      kill "$pid" 2>/dev/null || true
      wait_until 5 process_ended "$pid" || kill -KILL "$pid" 2>/dev/null || true
    fi
    wait "$pid" 2>/dev/null || true
  done
  x_session_pids=()
}

# The end of an end-to-end test: its editor (pid in editor_pid, if started) is killed if it still
# runs, since the test judges how it ended elsewhere; then the session is stopped.
x_session_stop_with_editor() {
  if [[ -n "${editor_pid:-}" ]] && process_running "$editor_pid"; then
    kill -KILL "$editor_pid" 2>/dev/null
  fi
  x_session_stop
}

# The exit trap of an end-to-end test with its files in $work:
#   trap 'x_session_finish_test $? LOG...' EXIT
# ends the editor and the session, shows the last lines of each LOG in $work that is not empty
# when the test failed, removes $work and exits with the test's status.
x_session_finish_test() {
  local status="$1" log
  shift
  x_session_stop_with_editor
  if [[ $status -ne 0 ]]; then
    for log in "$@"; do
      [[ -s "$work/$log" ]] && { echo "--- $log (last lines) ---" >&2; tail -n 40 "$work/$log" >&2; }
    done
  fi
  rm -rf "$work"
  exit "$status"
}

# The fake systemctl's log ($1) stops growing once start-up detection has answered (the header
# takes its state from the same answer).
wait_for_quiet_log() {
  local log="$1" size=-1 now deadline=$((SECONDS + 15))
  while ((SECONDS < deadline)); do
    now=$(stat -c %s "$log" 2>/dev/null || echo 0)
    ((now > 0 && now == size)) && return 0
    size=$now
    sleep 1
  done
  x_session_fail "the fake systemctl was still being called after 15 s"
}

# Prints the id of the visible window whose title is exactly $1; fails while there is none.
visible_window_id() {
  local pattern ids
  pattern="^$(printf '%s' "$1" | sed 's/[][\.*^$()+?{}|]/\\&/g')\$"
  ids=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null) || return 1
  [[ -n "$ids" ]] || return 1
  head -n1 <<<"$ids"
}

# The id of the managed window titled exactly $1, as the window manager lists it.
managed_window_id() {
  local id desktop host title
  while read -r id desktop host title; do
    [[ "$title" == "$1" ]] && { echo "$id"; return 0; }
  done < <(wmctrl -l 2>/dev/null)
  return 1
}

# Waits up to $2 s for the visible window titled exactly $1 and prints its id. $3, when given,
# is the process that must go on running meanwhile.
wait_for_window() {
  local title="$1" seconds="$2" pid="${3:-}" deadline=$((SECONDS + $2)) id
  while :; do
    if id=$(visible_window_id "$title"); then
      echo "$id"
      return 0
    fi
    [[ -z "$pid" ]] || process_running "$pid" || x_session_fail "the program ended before showing '$title'"
    ((SECONDS < deadline)) || x_session_fail "no window titled '$title' within $seconds s"
    sleep 0.05
  done
}
