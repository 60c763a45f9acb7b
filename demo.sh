#!/usr/bin/env bash
# Sets up, builds and runs Morvendel 8 on Debian.
#   ./demo.sh play [show options]   install what is missing, build, make the data, play the show
#   ./demo.sh test                  the same set-up, then the whole test suite
#   ./demo.sh web [--build-only] [serve.py options]
#                                   the same set-up, the page built into build-web/ and served
#   ./demo.sh test-sanitized        the test suite in an AddressSanitizer + UBSan build
#   ./demo.sh fuzz [seconds]        each fuzz target for a while (60 s), seeded with the forged data
#   ./demo.sh format-check          fails when a C++ file differs from what clang-format makes of it
#   ./demo.sh package               the Debian package, build/morvendel8_<version>_amd64.deb
#   ./demo.sh package-check         the package, then checked, installed, run and removed again
set -euo pipefail
cd "$(dirname "$0")"

# What building and playing the show needs (the forge and the capture tool included).
SHOW_PACKAGES=(
  cmake g++ make pkg-config
  libsdl2-dev libxrandr-dev libx11-dev libgl-dev libglu1-mesa-dev libegl-dev libgl1-mesa-dri
  libmpg123-dev libturbojpeg0-dev libpng-dev glslang-dev glslang-tools libspirv-cross-c-shared-dev
  libfreetype-dev fonts-dejavu-core libmp3lame-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev ffmpeg
)
# What the tests, the page and the checks need beyond that: test libraries, the
# sanitizer and fuzzer runtimes, display servers, the web toolchain, a browser
# and GNU parallel (the capture tool's parts run as jobs).
TEST_PACKAGES=(
  faketime libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev clang-format
  xvfb xserver-xorg-core xserver-xorg-video-dummy libxtst-dev weston
  emscripten libstb-dev chromium python3 bash-completion parallel
)
PACKAGES=("${SHOW_PACKAGES[@]}" "${TEST_PACKAGES[@]}")

# What making and checking the Debian package needs beyond the build.
PACKAGING_TOOLS=(dpkg-dev file lintian desktop-file-utils man-db appstream)

install_missing() {  # [packages...], PACKAGES when none are named
  local wanted=("$@")
  [ ${#wanted[@]} -eq 0 ] && wanted=("${PACKAGES[@]}")
  local missing=()
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}

configure() {  # build dir, extra cmake args...
  local dir=$1; shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}

case "${1:-}" in
  play)
    shift
    install_missing "${SHOW_PACKAGES[@]}"
    # Tests and the page are the test command's: the show needs neither.
    configure build -DMORVENDEL_TESTS=OFF -DMORVENDEL_WEB=OFF
    # Only the show and its data: the tests are built by the test command.
    cmake --build build -j"$(nproc)" --target morvendel8 show_data
    cd build/show && exec ./morvendel8 "$@"
    ;;
  web)
    shift
    install_missing
    configure build -DMORVENDEL_TESTS=ON -DMORVENDEL_WEB=ON
    # The page carries the native build's data and its shaders compiled to GLSL ES.
    cmake --build build -j"$(nproc)" --target show_data web_shaders
    # emcc's JavaScript optimiser needs Debian's Node.js modules.
    export NODE_PATH=/usr/share/nodejs
    emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release \
      -DMORVENDEL_WEB_DATA_DIR="$PWD/build/show" -DMORVENDEL_WEB_SHADERS="$PWD/build/web-data/shader.cg.gles" \
      -DMORVENDEL_WEB_ICON="$PWD/build/icons/hicolor/48x48/apps/morvendel8.png" >/dev/null
    cmake --build build-web -j"$(nproc)"
    if [ "${1:-}" = "--build-only" ]; then
      echo "The page is in build-web/page"
      exit 0
    fi
    exec python3 web/serve.py build-web/page "$@"
    ;;
  test)
    install_missing
    configure build -DMORVENDEL_TESTS=ON -DMORVENDEL_WEB=ON
    cmake --build build -j"$(nproc)"
    ctest --test-dir build --output-on-failure -j"$(nproc)"
    ;;
  test-sanitized)
    install_missing
    configure build-asan -DMORVENDEL_SANITIZE=ON
    cmake --build build-asan -j"$(nproc)"
    ctest --test-dir build-asan --output-on-failure -j"$(nproc)"
    ;;
  fuzz)
    install_missing
    # The forge's files are the fuzzers' seeds.
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build -j"$(nproc)" --target show_data
    cmake -S tests/fuzz -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
    cmake --build build-fuzz -j"$(nproc)"
    tests/fuzz/run_fuzzers.sh build-fuzz build/show "${2:-60}"
    ;;
  format-check)
    install_missing
    git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
    ;;
  package|package-check)
    install_missing
    install_missing "${PACKAGING_TOOLS[@]}"
    configure build -DMORVENDEL_TESTS=ON -DMORVENDEL_WEB=ON
    cmake --build build -j"$(nproc)"
    rm -f build/morvendel8_*.deb
    (cd build && cpack -G DEB)
    [ "$1" = package ] || packaging/check_package.sh build/morvendel8_*.deb
    ;;
  *)
    # The comment block at the top is the one list of commands.
    sed -n '2,/^[^#]/{/^#/p}' "$0"
    exit 2
    ;;
esac
