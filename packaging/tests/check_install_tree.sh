#!/usr/bin/env bash
# Installs the build tree into a temporary DESTDIR and checks that every file lands where it belongs.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/layout.sh"
read_layout_arguments "$@"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

DESTDIR="$work/root" cmake --install "$build_dir" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; fail "cmake --install into a DESTDIR failed"; }

check_installed_tree "$work/root"
echo "installation complete below $install_prefix"
