# Shared by scripts/run and scripts/test: install what is missing, then build in build/.
set -euo pipefail

root_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir="$root_dir/build"

# Debian packages the build, the tests and the program need.
packages=(
  build-essential cmake
  qt6-base-dev qt6-base-dev-tools libgl1-mesa-dev
  nlohmann-json3-dev libdtl-dev
  patch xvfb xauth
  desktop-file-utils appstream dpkg-dev file
  openbox wmctrl xdotool fonts-ipafont-gothic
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

build_project() {
  cmake -S "$root_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build_dir" --parallel "$(nproc)"
}
