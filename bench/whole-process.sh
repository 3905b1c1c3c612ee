#!/usr/bin/env bash
# Whole-process benchmark: our program beside cp, cp+fsync, SimpleIni and crudini on the shared
# preset-merge workloads (../shared/bench), in the layout our engine writes (CANONICAL=1).
# Builds a release zanvo-host and our peer (bench/zanvo-peer.c), runs the shared harness with them,
# then checks every result of ours with bench/check_trimmed.py.
#
#   bench/whole-process.sh [SIZES]     default SIZES: "t100k f100k"; t1m adds the 1M-line target
#   RUNS=5 PEERS="cp cp-fsync crudini" bench/whole-process.sh t100k
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
shared=${ZANVO_SHARED_BENCH:-$root/../shared/bench}
sizes=${1:-"t100k f100k"}
out=$root/build/peers/$(echo "$sizes" | tr ' ' '-')
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZANVO_TESTS=OFF >/dev/null
cmake --build "$root/build/release" --target zanvo-host
peer=$root/build/release/zanvo-peer
"${CC:-cc}" -O2 -Wall -Wextra -o "$peer" "$root/bench/zanvo-peer.c"
mkdir -p "$out"
CANONICAL=1 RUNS=${RUNS:-5} SIZES="$sizes" WORK=$root/build/inibench RESULTS=$out \
    PEERS=${PEERS:-"cp cp-fsync simpleini crudini"} \
    OURS="$peer $root/build/release/zanvo-host {target} {preset}" \
    bash "$shared/peers.sh"
# check.py cannot know that a package trims its lines; judge our results again with that in mind.
w=$root/build/inibench/w
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
: >"$out/trimmed.txt"
for size in $sizes; do
    for preset in "$w"/presets/"$size"-k*.ini; do
        name=$(basename "$preset" .ini)
        for target in "$w"/targets/"$size".*.ini; do
            enc=$(basename "$target" .ini)
            enc=${enc#"$size".}
            cp "$target" "$scratch/t.ini"
            "$peer" "$root/build/release/zanvo-host" "$scratch/t.ini" "$preset"
            verdict=$(python3 "$root/bench/check_trimmed.py" "$w/expected/$name.$enc.ini" "$scratch/t.ini") || status=1
            echo "ours $name $enc: $verdict" | tee -a "$out/trimmed.txt"
        done
    done
done
echo "results: $out/table.md, $out/trimmed.txt"
exit $status
