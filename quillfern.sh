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

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_missing() {
    local packages=(cmake ninja-build g++ qt6-base-dev qt6-serialport-dev libqt6sql6-sqlite
        libjpeg-dev libgl-dev fonts-dejavu-core locales clang-format "$@")
    local missing=() p
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
    done
    if [ "${#missing[@]}" -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        as_root apt-get update
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
    fi
}

# The tests read numbers under a comma-decimal locale too.
ensure_test_locale() {
    if ! locale -a 2>/dev/null | grep -qiE '^de_DE\.utf-?8$'; then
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

build() {
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build
}

case "${1:-}" in
run)
    install_missing
    build
    exec build/app/quillfern
    ;;
test)
    # The validators of the desktop files, the icon renderer, what packaging needs, and clang
    # with libFuzzer and its sanitizers.
    install_missing desktop-file-utils appstream librsvg2-bin dpkg-dev file \
        clang libclang-rt-14-dev llvm
    ensure_test_locale
    check_format
    build
    QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j "$(nproc)"
    for preset in sanitize fuzz; do
        cmake --preset "$preset" >/dev/null
        cmake --build --preset "$preset"
        ctest --preset "$preset" -j "$(nproc)"
    done
    ;;
bench)
    install_missing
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
