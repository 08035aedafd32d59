#!/usr/bin/env bash
# Writes the fuzzers' seeds in fuzz/corpus/ from the simulated scanner's own replies.
#   fuzz/capture-seeds.sh [build folder with sim/quillfern-sim, default: build]
# A seed of the reply readers is one selector byte ('@' + the reader's index in FuzzReplies.cpp)
# and a reply line; a seed of the framer is a bound byte, a cut byte and a stretch of traffic.
set -euo pipefail
cd "$(dirname "$0")/.."
sim="${1:-build}/sim/quillfern-sim"
replies=fuzz/corpus/replies
framer=fuzz/corpus/framer

exec {simout}< <(exec "$sim" --static --baud 0)
simpid=$!
trap 'kill "$simpid"' EXIT
read -r device <&"$simout"
exec {line}<>"$device"
stty raw -echo <&"$line"

# The raw reply to one command, carriage returns and all.
ask() {
    printf '%s\r' "$1" >&"$line"
    timeout 0.3 cat <&"$line" || true
}

# seed READER-INDEX NAME TEXT
seed() {
    printf "\\x$(printf %x $((64 + $1)))%s" "$3" >"$replies/$2"
}

rm -f "$replies"/* "$framer"/*
mkdir -p "$replies" "$framer"

si=$(ask SI | tr -d '\r')
vr=$(ask VR | tr -d '\r')
sg=$(ask SG | tr -d '\r')
sq=$(ask SQ | tr -d '\r')
sb=$(ask SB | tr -d '\r')
lcd=$(ask LCD)
ma=$(ask MA | tr -d '\r')
ma001=$(ask MA001 | tr -d '\r')
ma123=$(ask MA123 | tr -d '\r')
ba001=$(ask 'BA C 001' | tr -d '\r')
ta001=$(ask 'TA C 001' | tr -d '\r')
taba=$(ask 'TA B A' | tr -d '\r')
tabj=$(ask 'TA B J' | tr -d '\r')
pca=$(ask 'PC A' | tr -d '\r')
sbset=$(ask 'SB ACD' | tr -d '\r')
ng=$(ask 'MA999' | tr -d '\r')
err=$(ask 'XX' | tr -d '\r')

seed 0 trim-si "$(ask SI)"
seed 0 trim-lcd-line $'\n'"${lcd%%$'\r'*}"$'\r'
seed 1 integer-version "${si##*,}"
seed 1 integer-level "${sg:1:3}"
seed 1 integer-tone "${ma001:31:3}"
seed 2 float-firmware "${vr:2}"
seed 2 float-frequency "${ma001:6:8}"
seed 3 items-si "${si:3}"
seed 4 system-info "$si"
seed 5 firmware "$vr"
seed 6 signal "$sg"
seed 7 squelch "$sq"
seed 8 scan-banks "$sb"
seed 8 scan-banks-ok "$sbset"
seed 9 lcd "$lcd"
for keyword in P FREQ BAR CHN LINE1; do
    seed 9 "lcd-$keyword" "$(tr '\r' '\n' <<<"$lcd" | grep "^$keyword ")"
done
seed 10 memory-001 "$ma001"
seed 10 memory-123 "$ma123"
seed 11 beep "$ba001"
seed 12 channel-text "$ta001"
seed 13 bank-name-a "$taba"
seed 13 bank-name-j "$tabj"
seed 14 current-channel "$ma"
seed 15 priority "$pca"
seed 10 refused-ng "$ng"
seed 11 refused-err "$err"

# Bound byte 255: the link's own bound; a small one reaches the cut with short traffic.
printf '\xff\x01%s' "$(ask SI)$(ask VR)$(ask SB)" >"$framer/identification"
printf '\xff\x02%s' "$lcd" >"$framer/lcd"
printf '\x10\x03%s' "$lcd" >"$framer/lcd-bound-16"
printf '\xff\x04%s' "$(ask 'TA B A')$(ask MA)$(ask MA001)$(ask 'BA C 001')$(ask 'TA C 001')" \
    >"$framer/bank-reading"
printf '\x08\x05%s' "$(ask SG)$(ask SQ)$(ask XX)" >"$framer/status-bound-8"
