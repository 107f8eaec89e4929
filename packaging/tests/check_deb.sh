#!/usr/bin/env bash
# Builds the Debian package into a temporary folder, unpacks it and checks its files and relations,
# then runs lintian on it: any error (E:) or warning (W:) fails the check.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/layout.sh"
read_layout_arguments "$@"

for tool in cpack dpkg-deb dpkg-shlibdeps file lintian; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (packages cmake, dpkg, dpkg-dev, file, lintian)"
done
[ -f "$build_dir/CPackConfig.cmake" ] || fail "$build_dir/CPackConfig.cmake is missing; configure the build first"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# cpack runs the tree's preinstall step first: an unbuilt target is built here, a built tree is only checked.
cpack --config "$build_dir/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack -G DEB failed"; }
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single .deb: ${debs[*]}"
deb=${debs[0]}

field() { dpkg-deb -f "$deb" "$1"; }
expect_field() {
  local name=$1 pattern=$2 value
  value=$(field "$name")
  [[ $value =~ $pattern ]] || fail "$name is '$value', expected to match '$pattern'"
}

expect_field Package '^corvane-alsa-editor$'
expect_field Version '^1\.0-1$'
expect_field Architecture "^$(dpkg --print-architecture)$"
expect_field Maintainer '^[^<>]+ <[^<>@ ]+@[^<>@ ]+\.[^<>@ ]+>$'
expect_field Section '^(sound|admin)$'
# Depends comes from dpkg-shlibdeps: without the Qt libraries the program cannot start
# (libqt6gui6 comes with libqt6widgets6).
for library in libqt6widgets6 libqt6core6; do
  expect_field Depends "(^|[ ,])$library([ ,(]|$)"
done
expect_field Recommends '(^|[ ,])pkexec([ ,(]|$)'
expect_field Recommends '(^|[ ,])xdg-utils([ ,(]|$)'

dpkg-deb -x "$deb" "$work/root" || fail "dpkg-deb -x cannot unpack $deb"
check_installed_tree "$work/root"
echo "$(basename "$deb"): Depends: $(field Depends)"

# lintian refuses to run as root unless told; the tests run as root on the build machines.
lintian --allow-root --fail-on none --no-tag-display-limit "$deb" >"$work/lintian.log" 2>&1 ||
  { cat "$work/lintian.log" >&2; fail "lintian could not check $(basename "$deb")"; }
if grep -E '^[EW]: ' "$work/lintian.log" >&2; then
  fail "lintian reports the errors or warnings above for $(basename "$deb")"
fi
echo "lintian: no error or warning"
