#!/usr/bin/env bash
# Installs what is missing, builds kelvorbatch and bakes the shipped sample scene into sample_out/:
# one AO texture (PNG) per object with UVs (Ground, Crate, Pillar), and the exported model
# sample_scene.fbx (binary FBX 7.4) in which those objects reference their textures and the
# objects without UVs (Base, Ring) carry their per-vertex AO as vertex colours. Vertex colours
# are what saving.v_ao_format 0, the default, asks for; with 2 in config.info the FBX would
# hold no per-vertex AO, and the run says so in a warning line.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target kelvorbatch
mkdir -p sample_out
./build/kelvorbatch -i samples/sample_scene.obj -o sample_out/sample_scene.fbx \
  -q 12 -width 1024 -height 1024 </dev/null
echo
echo "Results in $(pwd)/sample_out:"
ls -l sample_out
