#!/usr/bin/env bash
# Runs quillfern.sh as a user who is not root, on a machine without sudo that lacks a package:
# the script must say what to run as root instead, and stop before it builds anything.
#   check-quillfern-sh.sh SOURCE_DIR
set -euo pipefail
source=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# A PATH of the few tools that the script needs before it installs anything, and no sudo; "id"
# says that the user is not root, and "dpkg-query" that no package is installed.
bin="$scratch/bin"
mkdir "$bin"
for tool in bash dirname grep; do
    ln -s "$(command -v "$tool")" "$bin/$tool"
done
printf '#!%s\necho 1000\n' "$(command -v sh)" >"$bin/id"
printf '#!%s\nexit 1\n' "$(command -v sh)" >"$bin/dpkg-query"
chmod +x "$bin/id" "$bin/dpkg-query"
# A copy, so that a build that it might start stays out of the source tree.
cp "$source/quillfern.sh" "$scratch/"

status=0
PATH="$bin" "$bin/bash" "$scratch/quillfern.sh" run >"$scratch/out" 2>&1 || status=$?
said=$(cat "$scratch/out")
[ "$status" -ne 0 ] || fail "it went on without root: $said"
! grep -q 'command not found' <<<"$said" || fail "it ran a command that is not there: $said"
grep -qF 'apt-get update && apt-get install --no-install-recommends cmake ninja-build g++' \
    <<<"$said" || fail "it does not say what to install as root: $said"
grep -qF "run $scratch/quillfern.sh run again" <<<"$said" || fail "it does not say to run it again: $said"
[ ! -e "$scratch/build" ] || fail "it configured a build"
echo "ok: $said"
