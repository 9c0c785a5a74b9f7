#!/usr/bin/env bash
# Fuzzes the Assimp bridge through its import guard for a bounded time (not part of CI): every input
# is read by fbx_reader_open, in the import helper process under the import limits, and the run
# stops on a record that breaks the exchange index rule, an input that gives records and a reason,
# a child process left behind, a crash of the reading process, or an answer that takes longer than
# FUZZ_ANSWER_SECONDS (the guard's limit for small files is 20 s).
#   FUZZ_SECONDS          seconds of fuzzing (default 300)
#   FUZZ_JOBS             parallel fuzzing processes (default 2)
#   FUZZ_ANSWER_SECONDS   longest allowed answer for one input (default 60)
# Prints the tally of how the imports ended. Findings go to build-fuzz/findings/assimp_bridge_fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-300}
jobs=${FUZZ_JOBS:-2}
answer=${FUZZ_ANSWER_SECONDS:-60}

if ! command -v clang++ >/dev/null || ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update
  $sudo_cmd apt-get install -y clang libclang-rt-14-dev
fi

build=build-fuzz
cmake -S fuzz -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j "$(nproc)" --target assimp_bridge_fuzz kelvor_import

# Seeds: the first byte picks the extension (0 .dae, 1 .ply, 2 .off, 3 .stl, 4 .gltf, 6 .x, 8 .dxf),
# the rest is a small sound file, plus the hostile files that once hung Assimp or flooded it.
corpus="$build/corpus/assimp"
mkdir -p "$corpus"
dae='<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
<library_geometries><geometry id="g"><mesh>
<source id="p"><float_array id="pa" count="9">0 0 0 1 0 0 0 1 0</float_array>
<technique_common><accessor source="#pa" count="3" stride="3"><param name="X" type="float"/>
<param name="Y" type="float"/><param name="Z" type="float"/></accessor></technique_common></source>
<source id="n"><float_array id="na" count="3">0 0 1</float_array>
<technique_common><accessor source="#na" count="1" stride="3"><param name="X" type="float"/>
<param name="Y" type="float"/><param name="Z" type="float"/></accessor></technique_common></source>
<vertices id="v"><input semantic="POSITION" source="#p"/></vertices>
<triangles count="1"><input semantic="VERTEX" source="#v" offset="0"/>
<input semantic="NORMAL" source="#n" offset="1"/><p>0 0 2 0 1 0</p></triangles>
</mesh></geometry></library_geometries>
<library_visual_scenes><visual_scene id="s"><node id="tri" name="tri"><instance_geometry url="#g"/>
</node></visual_scene></library_visual_scenes>
<scene><instance_visual_scene url="#s"/></scene>
</COLLADA>'
{ printf '\x00'; printf '%s\n' "$dae"; } > "$corpus/triangle_dae"
{ printf '\x00'; printf '%s\n' "${dae/<p>0 0 2/<p>0x0 2}"; } > "$corpus/hostile_dae"
printf '\x01ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n' \
  > "$corpus/triangle_ply"
printf '\x01\nply\nformat ascii 1.0\n' > "$corpus/hostile_ply"
printf '\x02OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n' > "$corpus/triangle_off"
printf '\x02OFF\n100000000 1 0\n0 0 0\n3 0 0 0\n' > "$corpus/hostile_off"
printf '\x03solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\nendsolid t\n' \
  > "$corpus/triangle_stl"
printf '\x04{"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0,"name":"tri"}],"meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],"accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","max":[1,1,0],"min":[0,0,0]}],"bufferViews":[{"buffer":0,"byteLength":36}],"buffers":[{"byteLength":36,"uri":"data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA"}]}\n' \
  > "$corpus/triangle_gltf"
printf '\x06xof 0303txt 0032\nMesh tri {\n3;\n0.0;0.0;0.0;,\n1.0;0.0;0.0;,\n0.0;1.0;0.0;;\n1;\n3;0,1,2;;\n}\n' > "$corpus/triangle_x"
printf '\x080\nSECTION\n2\nENTITIES\n0\n3DFACE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n1\n21\n0\n31\n0\n12\n0\n22\n1\n32\n0\n13\n0\n23\n1\n33\n0\n0\nENDSEC\n0\nEOF\n' \
  > "$corpus/triangle_dxf"

findings="$build/findings/assimp_bridge_fuzz"
mkdir -p "$findings"
tally="$PWD/$build/assimp_outcomes.txt"
: > "$tally"
export XDG_CONFIG_HOME="$PWD/$build/config"
mkdir -p "$XDG_CONFIG_HOME"
start=$(date +%s)
status=0
echo "== assimp_bridge_fuzz for ${seconds}s, $jobs job(s)"
if ! (cd "$findings" && FUZZ_OUTCOMES="$tally" ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      "../../assimp_bridge_fuzz" -max_total_time="$seconds" -max_len=4096 -rss_limit_mb=2048 -timeout="$answer" \
      -jobs="$jobs" -workers="$jobs" -print_final_stats=1 "../../corpus/assimp"); then
  echo "!! assimp_bridge_fuzz found a problem; see $findings"
  status=1
fi
echo "== $(( $(date +%s) - start )) s, $(wc -l < "$tally") inputs read through the guard:"
sort "$tally" | uniq -c | sort -rn
exit $status
