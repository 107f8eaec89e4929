# Shared by the install and package checks: where each installed file must lie, and loud failures.
# Sourced with: build_dir built_executable prefix bindir datadir installed_data_dir (as CMake configured them).

app_id=com.corvane.AlsaHostSettingEditor
executable_name=corvane-alsa-editor

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# A GNUInstallDirs value is either absolute or relative to the prefix.
under_prefix() {
  case "$2" in
    /*) echo "$2" ;;
    *) echo "${1%/}/$2" ;;
  esac
}

read_layout_arguments() {
  [ $# -eq 6 ] || fail "usage: $0 BUILD_DIR BUILT_EXECUTABLE PREFIX BINDIR DATADIR INSTALLED_DATA_DIR"
  build_dir=$1
  built_executable=$2
  install_prefix=$3
  bin_dir=$(under_prefix "$3" "$4")
  data_dir=$(under_prefix "$3" "$5")
  installed_data_dir=$6
  [ -x "$built_executable" ] ||
    fail "$built_executable is not built; build the target $executable_name first"
}

# Every path that an installation must hold, absolute as on the target system.
expected_files() {
  echo "$bin_dir/$executable_name"
  echo "$installed_data_dir/corvane_ico.png"
  echo "$installed_data_dir/corvane_header_icon.png"
  echo "$data_dir/applications/$app_id.desktop"
  echo "$data_dir/metainfo/$app_id.metainfo.xml"
  local size
  for size in 48x48 128x128 256x256; do
    echo "$data_dir/icons/hicolor/$size/apps/$app_id.png"
  done
  echo "$data_dir/man/man1/$executable_name.1.gz"
  echo "$data_dir/doc/$executable_name/copyright"
  echo "$data_dir/doc/$executable_name/changelog.Debian.gz"
  echo "$data_dir/lintian/overrides/$executable_name"
}

# Checks the installed tree below ROOT (a DESTDIR or an unpacked package).
check_installed_tree() {
  local root=$1 path missing=0
  while read -r path; do
    if [ ! -s "$root$path" ]; then
      echo "missing or empty: $path" >&2
      missing=1
    fi
  done < <(expected_files)
  [ "$missing" -eq 0 ] || fail "the installation below $root lacks the files above"
  [ -x "$root$bin_dir/$executable_name" ] || fail "$bin_dir/$executable_name is not executable"
  # The program looks for its images in ../share/corvane-alsa-editor beside its own folder.
  [ "$(cd "$root$bin_dir/../share/corvane-alsa-editor" 2>/dev/null && pwd -P)" = "$(cd "$root$installed_data_dir" && pwd -P)" ] ||
    fail "the images do not lie in ../share/corvane-alsa-editor seen from $bin_dir"
}
