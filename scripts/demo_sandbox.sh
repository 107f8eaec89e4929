# shellcheck shell=bash
# Sourced by scripts/run --demo, scripts/screenshots, scripts/perf and the end-to-end tests:
# a sandbox in which the editor finds a running host, applies and restarts, while nothing of
# the real system is touched. It holds
#   bin/       stand-ins for systemctl, pkexec and journalctl (from tests/fake-bin)
#   scenario/  what the stand-in systemctl answers: HOST_UNIT runs from opt/corvane/hq/, the other
#              unit is unknown; calls.log lists every call, HOST_UNIT/journal its log
#   opt/corvane/hq/  the unit's working folder, with a copy of e2e/sample/syncalsa_setting.inf
#   home/      HOME and the XDG folders: the editor's working folders and settings store
#   runtime/   XDG_RUNTIME_DIR; tmp/ TMPDIR
#   pkexec.log every command run through the stand-in pkexec
# The stand-in pkexec runs its command as the user, who owns every file of the sandbox.
# DEMO_HOST_DIR and DEMO_HOME, when set, put the unit's folder and the home elsewhere (the
# screenshots place them where a real installation has them).

HOST_UNIT="corvane_sync_host2.service"
DEMO_SOURCE_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Where the files of the sandbox $1 lie; set by demo_sandbox_create and demo_sandbox_enter.
demo_sandbox_paths() {
  demo_scenario="$1/scenario"
  demo_host_dir="${DEMO_HOST_DIR:-$1/opt/corvane/hq}"
  demo_settings_file="$demo_host_dir/syncalsa_setting.inf"
  demo_home="${DEMO_HOME:-$1/home}"
  demo_store="$demo_home/.config/CorvaneAlsaEditor/settings.json"
}

# The high-quality unit runs and its WorkingDirectory holds the settings file; the other
# unit is unknown to systemd.
write_running_scenario() {
  local scenario="$1" host_dir="$2"
  local unit_dir="$scenario/$HOST_UNIT"
  mkdir -p "$unit_dir" "$host_dir"
  printf '%s\n' \
    "ExecStart={ path=$host_dir/bin/syncalsa_host2 ; argv[]=$host_dir/bin/syncalsa_host2 ; ignore_errors=no }" \
    "WorkingDirectory=$host_dir" "LoadState=loaded" "ActiveState=active" \
    "FragmentPath=/etc/systemd/system/$HOST_UNIT" "UnitFileState=enabled" >"$unit_dir/show"
  printf '%s\n' "# /etc/systemd/system/$HOST_UNIT" "[Unit]" "Description=Corvane ALSA Sync Host (high quality)" \
    "" "[Service]" "WorkingDirectory=$host_dir" "ExecStart=$host_dir/bin/syncalsa_host2" \
    "" "[Install]" "WantedBy=multi-user.target" >"$unit_dir/cat"
  printf '%s\n' "● $HOST_UNIT - Corvane ALSA Sync Host (high quality)" \
    "     Loaded: loaded (/etc/systemd/system/$HOST_UNIT; enabled; preset: enabled)" \
    "     Active: active (running)" >"$unit_dir/status"
}

# The unit's log since it was started; each restart in the sandbox adds to it.
write_host_journal() {
  local stamp prefix
  stamp=$(date '+%b %d %H:%M:%S')
  prefix="$stamp ${HOSTNAME:-localhost}"
  printf '%s\n' \
    "$prefix systemd[1]: Starting $HOST_UNIT - Corvane ALSA Sync Host (high quality)..." \
    "$prefix syncalsa_host2[1042]: settings read from $demo_settings_file" \
    "$prefix systemd[1]: Started $HOST_UNIT - Corvane ALSA Sync Host (high quality)." \
    >"$demo_scenario/$HOST_UNIT/journal"
}

# demo_sandbox_create SANDBOX: writes the sandbox into the existing empty folder SANDBOX.
demo_sandbox_create() {
  local sandbox="$1" fake
  demo_sandbox_paths "$sandbox"
  write_running_scenario "$demo_scenario" "$demo_host_dir"
  write_host_journal
  cp "$DEMO_SOURCE_DIR/e2e/sample/syncalsa_setting.inf" "$demo_settings_file"
  mkdir -p "$sandbox/bin" "$demo_home" "$sandbox/runtime" "$sandbox/tmp"
  chmod 0700 "$sandbox/runtime"
  for fake in systemctl pkexec journalctl; do
    ln -s "$DEMO_SOURCE_DIR/tests/fake-bin/$fake" "$sandbox/bin/$fake"
  done
}

# demo_sandbox_enter SANDBOX: the environment in which the editor sees only the sandbox.
demo_sandbox_enter() {
  local sandbox="$1"
  demo_sandbox_paths "$sandbox"
  # A Wayland socket is named relative to XDG_RUNTIME_DIR, which changes below.
  if [[ -n "${WAYLAND_DISPLAY:-}" && "$WAYLAND_DISPLAY" != /* && -n "${XDG_RUNTIME_DIR:-}" ]]; then
    export WAYLAND_DISPLAY="$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY"
  fi
  export HOME="$demo_home" XDG_CONFIG_HOME="$demo_home/.config" XDG_CACHE_HOME="$demo_home/.cache" \
    XDG_DATA_HOME="$demo_home/.local/share" XDG_STATE_HOME="$demo_home/.local/state" \
    XDG_RUNTIME_DIR="$sandbox/runtime" TMPDIR="$sandbox/tmp"
  export PATH="$sandbox/bin:$PATH"
  export FAKE_SYSTEMCTL_SCENARIO="$demo_scenario" FAKE_PKEXEC_MODE=run FAKE_PKEXEC_LOG="$sandbox/pkexec.log"
  # These would name a settings file outside the sandbox.
  unset CORVANE_ALSA_CONFIG_PATH CORVANE_ALSA_CONFIG_DIRECTORY DEFAULT_CONFIG_DIRECTORY
}

# The editor writes its settings store once it has loaded a file; in the sandbox it must name
# the unit's file.
demo_store_names_settings_file() {
  [[ -f "$demo_store" ]] && tr -d ' \t\n' <"$demo_store" | grep -qF "\"last_config_path\":\"$demo_settings_file\""
}

# run_demo EDITOR: the editor in a sandbox made for this run in TMPDIR, titled as a demo; the
# sandbox is removed when the editor ends. Meant as the last thing its caller does: it sets
# the EXIT trap, so that an interrupted demo leaves nothing behind either.
run_demo() {
  local editor="$1" status=0
  demo_sandbox=$(mktemp -d "${TMPDIR:-/tmp}/corvane-demo.XXXXXX") || return 1
  trap 'rm -rf -- "$demo_sandbox"' EXIT
  trap 'exit 130' INT TERM
  demo_sandbox_create "$demo_sandbox"
  echo "Demo: $HOST_UNIT and its settings file live in $demo_sandbox (removed when the editor closes)."
  (demo_sandbox_enter "$demo_sandbox" && CORVANE_DEMO=1 exec "$editor") || status=$?
  return "$status"
}
