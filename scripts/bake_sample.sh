#!/usr/bin/env bash
# Installs what is missing, builds kelvorbatch and bakes the shipped sample scene:
# AO textures for the objects with UVs and per-vertex AO for the one without, written with the
# exported model into sample_out/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target kelvorbatch
mkdir -p sample_out
./build/kelvorbatch -i samples/sample_scene.obj -o sample_out/sample_scene.obj \
  -q 12 -width 1024 -height 1024 </dev/null
echo
echo "Results in $(pwd)/sample_out:"
ls -l sample_out
