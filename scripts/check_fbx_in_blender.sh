#!/usr/bin/env bash
# Opens an FBX, COLLADA or OBJ file in Blender (in the background) and prints what Blender made of
# it: objects, placement, UV layers, vertex colours, material images. A check by hand, not part of
# CI: without Blender on the PATH it says so and ends with 0.
#
#   bash scripts/check_fbx_in_blender.sh [file.fbx|file.dae|file.obj]    (default:
#       sample_out/sample_scene.fbx, which scripts/bake_sample.sh writes)
set -euo pipefail
# A file given is taken from where the script was started; the default from the repository.
file="${1:+$(realpath -m "$1")}"
cd "$(dirname "$0")/.."
file="${file:-sample_out/sample_scene.fbx}"
if ! command -v blender >/dev/null 2>&1; then
  echo "check_fbx_in_blender: blender not found, skipped"
  exit 0
fi
if [ ! -f "$file" ]; then
  echo "check_fbx_in_blender: no file $file (run scripts/bake_sample.sh first)" >&2
  exit 1
fi
blender -b --factory-startup --python-exit-code 1 --python scripts/blender_fbx_report.py -- "$(realpath "$file")" 2>&1 |
  grep -v -e '^Read ' -e '^Blender quit' -e '^$'
exit "${PIPESTATUS[0]}"
