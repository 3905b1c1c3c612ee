#!/bin/sh
# Our program as a peer of the INI merge benchmark (../shared/bench/peers.sh, OURS=...):
#   zanvo-peer.sh PROGRAM TARGET PRESET
# turns the plain preset into a package whose every [Section] becomes [im|TARGET|Section], then
# applies it alone with PROGRAM /A. PROGRAM is zanvo-host, or "wine zanvo.exe".
program=$1
target=$2
preset=$3
package="$target.znv"
# One sed gives the target's Windows name (Z: and backslashes) and that name escaped for the
# replacement below: every process started here is part of the time measured.
names=$(printf 'Z:%s\n' "$target" | sed 'y|/|\\|;p;s/[\\&|]/\\&/g')
nl='
'
win=${names%%"$nl"*}
escaped=${names#*"$nl"}
# Only header lines are rewritten; the address spares the key lines the substitution.
sed "/^\[/s|^\[\(.*\)\]\r*\$|[im\|$escaped\|\1]|" "$preset" > "$package" || exit 1
exec $program /A "$win.znv"
