#!/bin/sh
# Our program as a peer of the INI merge benchmark (../shared/bench/peers.sh, OURS=...):
#   zanvo-peer.sh PROGRAM TARGET PRESET
# turns the plain preset into a package whose every [Section] becomes [im|TARGET|Section], then
# applies it alone with PROGRAM /A. PROGRAM is zanvo-host, or "wine zanvo.exe", named by a full path.
# Every process started here is part of the time measured, so there are as few as can be.
program=$1
target=$2
preset=$3
# awk takes the target's name from the environment, so the name needs no escaping.
ZANVO_TARGET=$target awk '
    BEGIN { t = "Z:" ENVIRON["ZANVO_TARGET"]; gsub("/", "\\", t) }
    /^\[/ { line = $0; sub(/\r+$/, "", line)
            if (line ~ /\]$/) { print "[im|" t "|" substr(line, 2, length(line) - 2) "]"; next } }
    { print }' "$preset" > "$target.znv" || exit 1
# The package is named relative to its folder, so no Windows path has to be made for it.
case $target in */*) cd "${target%/*}" || exit 1 ;; esac
exec $program /A "${target##*/}.znv"
