#!/usr/bin/env bash
# Sets up a Debian 12 machine for Quillfern, builds it, and starts it, tests it or benchmarks it.
#   ./quillfern.sh run     build and start Quillfern
#   ./quillfern.sh test    build and run every test, headless: as built, then under the
#                          address and undefined-behaviour sanitizers, then a short fuzzing run
#   ./quillfern.sh bench   build and print the benchmark figures
#   ./quillfern.sh package build the Debian package build/quillfern_<version>_<arch>.deb
#   ./quillfern.sh screenshots  take the README's pictures into docs/screenshots/
set -euo pipefail
cd "$(dirname "$0")"

invocation="$0 $*"

# Whether commands can run as root: as root itself, or through sudo.
can_be_root() {
    [ "$(id -u)" -eq 0 ] || command -v sudo >/dev/null 2>&1
}

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Without root and without sudo: says what to run as root, then stops.
needs_root() {
    {
        echo "This needs root, and sudo is not installed. As root (for example after \"su -\"), run:"
        echo
        echo "    $1"
        echo
        echo "then run $invocation again."
    } >&2
    exit 1
}

# The packages of the list that are not installed, one a line.
not_installed() {
    local p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || echo "$p"
    done
}

install_missing() {
    local missing
    mapfile -t missing < <(not_installed cmake ninja-build g++ pkg-config qt6-base-dev \
        qt6-serialport-dev libqt6sql6-sqlite qt6-multimedia-dev libsndfile1-dev libjpeg-dev libgl-dev \
        fonts-dejavu-core locales clang-format zlib1g-dev "$@")
    if [ "${#missing[@]}" -gt 0 ]; then
        can_be_root || needs_root "apt-get update && apt-get install --no-install-recommends ${missing[*]}"
        echo "Installing: ${missing[*]}"
        as_root apt-get update
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
    fi
}

# The sound server and tools of the recording tests and figures. On a desktop whose sound runs
# on PipeWire, installing pulseaudio would remove the desktop's sound packages: --no-remove
# refuses that, and the sound tests then skip with a message that says why.
install_sound_tools() {
    local missing
    mapfile -t missing < <(not_installed pulseaudio pulseaudio-utils sox espeak-ng opus-tools)
    if [ "${#missing[@]}" -gt 0 ]; then
        echo "Installing for the sound tests: ${missing[*]}"
        as_root apt-get update
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
            --no-remove "${missing[@]}" ||
            echo "Not installed (it would remove other packages): ${missing[*]}. The sound tests are skipped." >&2
    fi
}

# The tests read numbers under a comma-decimal locale too.
ensure_test_locale() {
    if ! locale -a 2>/dev/null | grep -qiE '^de_DE\.utf-?8$'; then
        can_be_root || needs_root "echo 'de_DE.UTF-8 UTF-8' >> /etc/locale.gen && locale-gen"
        as_root sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
        grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | as_root tee -a /etc/locale.gen >/dev/null
        as_root locale-gen
    fi
}

# Every source file as .clang-format lays it out.
check_format() {
    find . -path './build*' -prune -o -path ./.git -prune -o \( -name '*.cpp' -o -name '*.h' \) -print0 |
        xargs -0 clang-format --dry-run --Werror
}

# The plain tree in build/, as the test command makes it too: the given targets, or everything.
build() {
    cmake --preset plain >/dev/null
    cmake --build --preset plain "$@"
}

case "${1:-}" in
run)
    install_missing
    # Only the program and what it is made of: not the tests, the bench or the tools.
    build --target quillfern
    exec build/app/quillfern
    ;;
test)
    # The validators of the desktop files, the icon renderer, what packaging needs, the manual
    # pages' checker, clang with libFuzzer and its sanitizers, and Hamlib's rigctl and rigctld
    # as the rig server's client.
    install_missing desktop-file-utils appstream librsvg2-bin dpkg-dev file man-db \
        clang libclang-rt-14-dev llvm libhamlib-utils
    install_sound_tools
    ensure_test_locale
    check_format
    # Each workflow of CMakePresets.json configures, builds and tests one tree.
    export CTEST_PARALLEL_LEVEL="$(nproc)"
    for workflow in plain sanitize fuzz; do
        cmake --workflow --preset "$workflow"
    done
    ;;
bench)
    install_missing
    install_sound_tools
    build
    QT_QPA_PLATFORM=offscreen build/bench/bench
    ;;
package)
    install_missing dpkg-dev file
    build
    (cd build && cpack)
    ;;
screenshots)
    install_missing xvfb xauth
    build
    xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" build/tools/quillfern-screenshots docs/screenshots
    ;;
*)
    echo "usage: $0 run|test|bench|package|screenshots" >&2
    exit 2
    ;;
esac
