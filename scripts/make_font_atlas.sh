#!/usr/bin/env bash
# Rebuilds the GUI atlas and font tables (apps/kelvor3/gui/atlas_image.cpp, font_tables.cpp) from
# DejaVu Sans with tools/font_atlas.cpp; fails when two atlas regions overlap. A preview of the
# atlas (upright, dark on light) is written to build/font_atlas.png.
# Needs libfreetype-dev, libstb-dev and fonts-dejavu-core (scripts/setup.sh installs them).
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p build
g++ -std=c++20 -O2 -Wall -Wextra tools/font_atlas.cpp $(pkg-config --cflags --libs freetype2) -o build/font_atlas
fonts=/usr/share/fonts/truetype/dejavu
build/font_atlas "$fonts/DejaVuSans.ttf" "$fonts/DejaVuSans-Bold.ttf" apps/kelvor3/gui build/font_atlas.png
