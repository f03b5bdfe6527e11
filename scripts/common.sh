# Shared by ./run, ./test and the scripts: install what is missing, configure and build.

KESTREL_PACKAGES=(cmake ninja-build g++ clang libclang-rt-14-dev qt6-base-dev qt6-svg-dev libqt6svg6 qt6-charts-dev
  libqt6opengl6-dev
  googletest libgtest-dev libbenchmark-dev fonts-wqy-microhei xvfb xauth imagemagick
  zlib1g-dev python3-openpyxl pkg-config qt6-translations-l10n ccache libicu-dev)

install_deps() {
  local missing=() p
  for p in "${KESTREL_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# configure_and_build DIR [CMAKE ARGS...]: configures DIR and builds every target, or only the
# targets named in KESTREL_TARGETS (space-separated; ./run builds just what it starts).
configure_and_build() {
  local dir=$1; shift
  local launcher=() targets=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    # Paths relative to the clone, so that another clone of the same sources hits the cache.
    export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
  fi
  [ -n "${KESTREL_TARGETS:-}" ] && read -r -a targets <<<"$KESTREL_TARGETS"
  cmake -S . -B "$dir" -G Ninja "${launcher[@]}" "$@" >/dev/null
  if [ ${#targets[@]} -gt 0 ]; then
    cmake --build "$dir" -j"$(nproc)" --target "${targets[@]}"
  else
    cmake --build "$dir" -j"$(nproc)"
  fi
}
