#!/bin/sh
# Our program as a peer of the INI merge benchmark (../shared/bench/peers.sh, OURS=...):
#   zanvo-peer.sh PROGRAM TARGET PRESET
# turns the plain preset into a package whose every [Section] becomes [im|TARGET|Section], then
# applies it alone with PROGRAM /A. PROGRAM is zanvo-host, or "wine zanvo.exe".
program=$1
target=$2
preset=$3
win="Z:$(printf '%s' "$target" | tr / '\\')"
escaped=$(printf '%s' "$win" | sed 's/[\\&|]/\\&/g')
package="$target.znv"
sed "s|^\[\(.*\)\]\r*\$|[im\|$escaped\|\1]|" "$preset" > "$package" || exit 1
exec $program /A "Z:$(printf '%s' "$package" | tr / '\\')"
