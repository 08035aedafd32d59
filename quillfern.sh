#!/usr/bin/env bash
# Sets up a Debian 12 machine for Quillfern, builds it, and starts it, tests it or benchmarks it.
#   ./quillfern.sh run     build and start Quillfern
#   ./quillfern.sh test    build and run every test, headless: as built, then under the
#                          address and undefined-behaviour sanitizers, then a short fuzzing run
#   ./quillfern.sh bench   build and print the benchmark figures
set -euo pipefail
cd "$(dirname "$0")"

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_missing() {
    local packages=(cmake ninja-build g++ qt6-base-dev qt6-serialport-dev libjpeg-dev
        libgl-dev fonts-dejavu-core locales "$@")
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
    install_missing clang libclang-rt-14-dev llvm
    ensure_test_locale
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
*)
    echo "usage: $0 run|test|bench" >&2
    exit 2
    ;;
esac
