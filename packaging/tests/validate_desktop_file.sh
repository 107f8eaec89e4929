#!/usr/bin/env bash
# The menu entry must pass desktop-file-validate without errors or warnings (hints are allowed)
# and must name the program, icon and window class the application really uses.
set -euo pipefail
desktop_file=${1:?usage: $0 DESKTOP_FILE}

command -v desktop-file-validate >/dev/null ||
  { echo "FAIL: desktop-file-validate is not installed (package desktop-file-utils)" >&2; exit 1; }

report=$(desktop-file-validate "$desktop_file" 2>&1) && status=0 || status=$?
[ -n "$report" ] && echo "$report"
if [ "$status" -ne 0 ] || grep -qE ': (error|warning): ' <<<"$report"; then
  echo "FAIL: desktop-file-validate rejects $desktop_file" >&2
  exit 1
fi

expect_key() {
  grep -qxF "$1=$2" "$desktop_file" || { echo "FAIL: $desktop_file lacks the line $1=$2" >&2; exit 1; }
}
# The window class is the application name that the program sets; the icon is its desktop file name.
expect_key Exec 'corvane-alsa-editor %f'
expect_key Icon com.corvane.AlsaHostSettingEditor
expect_key StartupWMClass corvane-alsa-editor
echo "desktop file valid"
