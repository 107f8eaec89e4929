# Shared by scripts/run and scripts/test: install what is missing, then build in build/.
set -euo pipefail

root_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir="$root_dir/build"

# Debian packages the build, the tests and the program need.
packages=(
  build-essential cmake
  qt6-base-dev qt6-base-dev-tools libgl1-mesa-dev
  nlohmann-json3-dev
  patch xvfb xauth
  desktop-file-utils appstream dpkg-dev file lintian
  openbox wmctrl xdotool fonts-ipafont-gothic
  weston qt6-wayland
  clang-format
)

install_missing_packages() {
  local missing=() pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# CI builds treat every warning as an error.
warning_flags() {
  [ "${CI:-}" = true ] && echo "-DCORVANE_WERROR=ON" || echo "-DCORVANE_WERROR=OFF"
}

# build_project [BUILD_DIR [CMAKE_ARGUMENTS...]]
build_project() {
  local dir=${1:-$build_dir}
  [ $# -gt 0 ] && shift
  cmake -S "$root_dir" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$(warning_flags)" "$@" >/dev/null
  cmake --build "$dir" --parallel "$(nproc)"
}

# Every C++ file as the project's .clang-format lays it out.
check_format() {
  (cd "$root_dir" && git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror)
}
