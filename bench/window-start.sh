#!/usr/bin/env bash
# Whole-process benchmark of the window's start under Wine: from the process start until the preset
# list holds every preset, for a Schemes folder of 1,000 presets beside one of a single preset (the
# same category, the same last preset selected and previewed). Medians of RUNS starts (default 5),
# the folders taking turns.
#
#   bench/window-start.sh [BASELINE_ZANVO_EXE]
#
# With a baseline zanvo.exe (say, one built from main) both programs are timed in the same run, in
# folders of their own. Builds zanvo.exe and the launcher (bench/WindowStartBench.cpp) in
# build/windows; works in build/window-bench with a Wine prefix of its own on a virtual display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-5}
build=$root/build/windows
work=$root/build/window-bench
prefix=$work/wineprefix
windows() { printf 'Z:%s' "${1//\//\\}"; }

if [[ -z ${ZANVO_BENCH_ON_DISPLAY:-} ]]; then
    [[ -d $build ]] || cmake --preset windows >/dev/null
    cmake --build "$build" --target zanvo zanvo_window_bench
    export ZANVO_BENCH_ON_DISPLAY=1
    exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi

# One folder: the program, a category Config.ini with a preview template and the last preset, and
# COUNT presets of about 60 lines (the listing benchmark's).
make_folder() {
    local folder=$1 exe=$2 count=$3
    rm -rf "$folder"
    mkdir -p "$folder/Schemes"
    cp "$exe" "$folder/zanvo.exe"
    cp "$root/demo/Schemes/Inkpad.rtfznv" "$folder/Schemes/mock.rtfznv"
    python3 - "$folder/Schemes" "$count" <<'PY'
import sys
folder, count = sys.argv[1], int(sys.argv[2])
with open(f"{folder}/Config.ini", "wb") as out:
    out.write(b"[Configuration]\r\nName=Bench\r\nDefaultDirectory=targets\r\nDefaultFile=app.ini\r\n"
              b"PreviewTemplate=mock.rtfznv\r\nLastPreset=Preset0500.znv\r\n[PreActions]\r\npeq|app.exe\r\n")
numbers = range(1000) if count > 1 else [500]
for i in numbers:
    lines = ["\ufeff[Configuration]", f"Name=Scheme {i}", f"Name.1049=Scheme RU {i}",
             "Description=A colour scheme\\nfor the benchmark", "Author=Bench",
             "[PreActions]", "peq|app.exe", "[PostActions]", "pee|app.exe", "[im||Colors]"]
    lines += [f"Color{k}=#{0x102030 + k * 977 + i:x}" for k in range(40)]
    lines += ["[im||Layout]", "Width=800", "Height=600"]
    with open(f"{folder}/Preset{i:04d}.znv", "wb") as out:
        out.write(("\r\n".join(lines) + "\r\n").encode("utf-8"))
PY
}

folders=()
make_folder "$work/one" "$build/zanvo.exe" 1
make_folder "$work/many" "$build/zanvo.exe" 1000
folders+=("$(windows "$work/one")" "$(windows "$work/many")")
if [[ $# -ge 1 ]]; then
    make_folder "$work/baseline-one" "$1" 1
    make_folder "$work/baseline-many" "$1" 1000
    folders+=("$(windows "$work/baseline-one")" "$(windows "$work/baseline-many")")
fi

"$root/scripts/wine-run" "$prefix" --start
trap 'WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true' EXIT
# One start first, unmeasured: the first start of a prefix loads what later ones find cached.
"$root/scripts/wine-run" "$prefix" "$build/zanvo_window_bench.exe" 1 "${folders[0]}" >/dev/null || true
"$root/scripts/wine-run" "$prefix" "$build/zanvo_window_bench.exe" "$runs" "${folders[@]}"
