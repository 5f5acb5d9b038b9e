# Sourced by ./run, ./test and .ci/run: installs the Debian packages the build and the tests need
# (clang and its runtime libraries for CI's sanitizer and fuzz build; lld, which links faster;
# ninja, which builds with about a tenth less processor time than make),
# when any is missing (as root, or through sudo). libcurl is Debian's GnuTLS build: its LDAP and
# RTMP libraries use GnuTLS as well, so the programs load one TLS library, where the OpenSSL build
# would bring OpenSSL's beside them (the two -dev packages exclude each other; apt swaps them).
NV_PACKAGES=(
  g++ cmake make ninja-build pkg-config ccache python3
  libgtest-dev libbenchmark-dev
  libsqlite3-dev libicu-dev
  libcurl4-gnutls-dev tinyproxy python3-pyftpdlib openssl
  libcairo2-dev libfreetype-dev libfontconfig-dev fonts-dejavu-core libpng-dev libjpeg-dev libgif-dev
  librsvg2-bin python3-pil
  libminizip-dev zlib1g-dev zip
  libsdl2-dev xvfb xdotool libx11-dev libxtst-dev libxfixes-dev
  clang libclang-rt-dev lld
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

# nv_jobs: how many compilers run at once (NV_JOBS in the environment, else one per processor).
nv_jobs() {
  echo "${NV_JOBS:-$(nproc 2>/dev/null || echo 2)}"
}

# nv_generator BUILD-FOLDER: the generator option for a new build folder (Ninja where it is
# installed); nothing for a folder already configured, which keeps the generator it was made with
# (cmake refuses to change it).
nv_generator() {
  if [ ! -f "$1/CMakeCache.txt" ] && command -v ninja >/dev/null 2>&1; then
    echo "-GNinja"
  fi
}

# nv_build ROOT [BUILD-FOLDER [CMAKE OPTIONS...]]: configures and builds (default folder: build/).
# Set in the environment (by CI): NV_WARNINGS_AS_ERRORS=ON makes warnings errors; NV_BUILD_BENCH=OFF
# leaves the benchmarks out; NV_DEBUG_INFO=OFF builds without debug information. Each is passed
# every time, so that a build folder CI configured once does not keep it for a user's build.
nv_build() {
  local root="$1"
  local dir="${2:-$root/build}"
  shift $(($# > 1 ? 2 : 1))
  cmake -S "$root" -B "$dir" $(nv_generator "$dir") -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DNV_WARNINGS_AS_ERRORS="${NV_WARNINGS_AS_ERRORS:-OFF}" \
    -DNV_BUILD_BENCH="${NV_BUILD_BENCH:-ON}" -DNV_DEBUG_INFO="${NV_DEBUG_INFO:-ON}" "$@" >/dev/null
  cmake --build "$dir" -j "$(nv_jobs)"
}
