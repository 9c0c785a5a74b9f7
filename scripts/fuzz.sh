#!/usr/bin/env bash
# Builds the libFuzzer targets of the model readers (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time. Not part of CI.
#   bash scripts/fuzz.sh [TARGET...]   targets: obj_reader_fuzz lwo_reader_fuzz (the default) and
#                                      assimp_bridge_fuzz (the Assimp bridge through its import guard)
#   FUZZ_SECONDS   seconds per target (default 60)
#   FUZZ_JOBS      parallel fuzzing processes per target (default 1)
# Findings (crash-*, leak-*, timeout-*) are written to build-fuzz/findings/<target>/.
# assimp_bridge_fuzz reads every input in the import helper process under the import limits: an
# input whose answer takes over 60 s is a finding, and the run ends with the tally of how the
# imports ended.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-1}
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(obj_reader_fuzz lwo_reader_fuzz)

if ! command -v clang++ >/dev/null || ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update
  $sudo_cmd apt-get install -y clang libclang-rt-14-dev
fi

build=build-fuzz
cmake -S fuzz -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}" lwo_seeds assimp_seeds kelvor_import

# Seeds: small files of each format. The corpora grow across runs.
mkdir -p "$build/corpus/obj" "$build/corpus/lwo" "$build/corpus/assimp_bridge"
"$build/lwo_seeds" "$build/corpus/lwo"
"$build/assimp_seeds" "$build/corpus/assimp_bridge"
printf 'v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nvn 0 0 1\ng tri\nusemtl a\ns 1\nf 1/1/1 2/2/1 3/3/1\n' \
  > "$build/corpus/obj/triangle.obj"
printf 'v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\no quad\ns off\nf -4 -3 -2 -1\nf 1//1 2//1 3//1\nl 1 2\n' \
  > "$build/corpus/obj/negative.obj"

export XDG_CONFIG_HOME="$PWD/$build/config"
mkdir -p "$XDG_CONFIG_HOME"
status=0
for target in "${targets[@]}"; do
  corpus="$build/corpus/${target%%_reader_fuzz}"
  findings="$build/findings/$target"
  # The bridge: small files, answers within a minute, and a tally of how each import ended.
  limits=(-max_len=65536 -timeout=10)
  tally=""
  if [ "$target" = assimp_bridge_fuzz ]; then
    corpus="$build/corpus/assimp_bridge"
    limits=(-max_len=4096 -timeout=60)
    tally="$PWD/$build/assimp_bridge_outcomes.txt"
    : > "$tally"
  fi
  mkdir -p "$findings"
  echo "== $target for ${seconds}s"
  start=$(date +%s)
  if ! (cd "$findings" && FUZZ_OUTCOMES="$tally" ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        "../../$target" -max_total_time="$seconds" "${limits[@]}" -rss_limit_mb=2048 \
        -jobs="$jobs" -workers="$jobs" -print_final_stats=1 "../../../$corpus"); then
    echo "!! $target found a problem; see $findings"
    status=1
  fi
  if [ -n "$tally" ]; then
    echo "== $target: $(( $(date +%s) - start )) s, $(wc -l < "$tally") inputs read through the import guard:"
    sort "$tally" | uniq -c | sort -rn
  fi
done
exit $status
