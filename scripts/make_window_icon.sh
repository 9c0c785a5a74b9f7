#!/usr/bin/env bash
# Rebuilds kelvor's window icon (apps/kelvor3/app/window_icon_image.cpp) with tools/window_icon.cpp.
# A PNG of the icon to look at is written to build/window_icon.png.
# Needs libstb-dev (scripts/setup.sh installs it).
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p build
g++ -std=c++20 -O2 -Wall -Wextra tools/window_icon.cpp -o build/window_icon
build/window_icon apps/kelvor3/app/window_icon_image.cpp build/window_icon.png
