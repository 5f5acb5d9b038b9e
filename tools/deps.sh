# Sourced by ./run, ./test and .ci/run: installs the Debian packages the build and the tests need
# (clang and its runtime libraries for CI's sanitizer and fuzz build), when any is missing (as
# root, or through sudo).
NV_PACKAGES=(
  g++ cmake make pkg-config ccache python3
  libgtest-dev libbenchmark-dev
  libsqlite3-dev libicu-dev
  libcurl4-openssl-dev tinyproxy python3-pyftpdlib openssl
  libcairo2-dev libfreetype-dev libfontconfig-dev fonts-dejavu-core libpng-dev libjpeg-dev libgif-dev
  librsvg2-bin python3-pil
  libminizip-dev zlib1g-dev zip
  libsdl2-dev xvfb xdotool libx11-dev libxtst-dev libxfixes-dev
  clang libclang-rt-dev
)

nv_install_deps() {
  local missing=()
  local p
  for p in "${NV_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing packages: ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo apt-get update -qq || true
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
}

# nv_build ROOT [BUILD-FOLDER [CMAKE OPTIONS...]]: configures and builds (default folder: build/).
# NV_WARNINGS_AS_ERRORS=ON in the environment (set by CI) makes warnings errors; it is passed
# every time so that a build folder CI configured once does not keep it for a user's build.
nv_build() {
  local root="$1"
  local dir="${2:-$root/build}"
  shift $(($# > 1 ? 2 : 1))
  local jobs
  jobs=$(nproc 2>/dev/null || echo 2)
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DNV_WARNINGS_AS_ERRORS="${NV_WARNINGS_AS_ERRORS:-OFF}" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}
