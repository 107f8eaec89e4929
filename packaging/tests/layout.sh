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
  # The program finds its images through the folder compiled into it; it must be where they were put.
  program_mentions "$root$bin_dir/$executable_name" "$installed_data_dir" ||
    fail "the installed program does not look for its images in $installed_data_dir"
}

# True when the binary holds TEXT as UTF-8 or, as a QStringLiteral stores it, as UTF-16LE.
program_mentions() {
  local binary=$1 text=$2 utf16_pattern
  LC_ALL=C grep -qaF -- "$text" "$binary" && return 0
  utf16_pattern=$(printf '%s' "$text" | od -An -tx1 -v | tr -d ' \n' | sed 's/\(..\)/\\x\1\\x00/g')
  LC_ALL=C grep -qaP -- "$utf16_pattern" "$binary"
}
