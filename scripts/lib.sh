# Shared by scripts/run and scripts/test: logging, stopping on failure, and
# installing the Debian packages the build needs (only those that are missing).
set -euo pipefail

QV_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
QV_JOBS="${QV_JOBS:-$(nproc)}"

say() { printf '\n== %s\n' "$*"; }

QV_PACKAGES=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  zlib1g-dev libvorbis-dev libogg-dev
  libsdl2-dev libepoxy-dev libgl1-mesa-dri libegl1 libegl-mesa0
  xvfb
  libstb-dev libfreetype-dev fonts-ipafont-gothic libimgui-dev
  libcurl4-openssl-dev
)

qv_install_packages() {
  local missing=()
  local p
  for p in "${QV_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    say "packages: all present"
    return 0
  fi
  say "packages: installing ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# qv_configure DIR [cmake args...]: configure the build folder with Ninja.
qv_configure() {
  local dir="$1"; shift
  cmake -S "$QV_ROOT" -B "$QV_ROOT/$dir" -G Ninja "$@"
}

# qv_build DIR [cmake args...]: configure (once) and build everything, tests included.
qv_build() {
  local dir="$1"; shift
  say "build: $dir $*"
  qv_configure "$dir" "$@"
  cmake --build "$QV_ROOT/$dir" -j "$QV_JOBS"
}

# qv_has_target DIR TARGET: the configured build folder defines the target.
qv_has_target() {
  local targets
  targets="$(cmake --build "$QV_ROOT/$1" --target help)"
  grep -q "^$2:" <<<"$targets"
}

# qv_build_targets DIR TARGET...: build only the named targets (and what they need)
# in a configured build folder.
qv_build_targets() {
  local dir="$1"; shift
  say "build: $dir, targets $*"
  cmake --build "$QV_ROOT/$dir" -j "$QV_JOBS" --target "$@"
}

# qv_seed_test_costs DIR: ctest starts the tests it knows to be longest first, from the
# times a build folder recorded in earlier runs; a clean folder has none, so the longest
# process tests would start wherever they fall and end the run long after the rest. A
# folder without its own record gets the one kept in tests/ctest_costs.txt (the tests
# that took a second or more, taken from a whole run); one that ran before keeps its own.
qv_seed_test_costs() {
  local dir="$QV_ROOT/$1/Testing/Temporary"
  [ -e "$dir/CTestCostData.txt" ] || [ ! -e "$QV_ROOT/tests/ctest_costs.txt" ] && return 0
  mkdir -p "$dir"
  cp "$QV_ROOT/tests/ctest_costs.txt" "$dir/CTestCostData.txt"
}
