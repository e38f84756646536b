#!/bin/sh
# The picture docs/search-components-laptop.png: the real program on a laptop's 1366x768
# screen at 96 dots per inch, where the window does not fit at its designed size and opens
# fitted into the screen. Of the pictures screenshots.sh takes only the search page's is kept.
# usage: laptop-shot.sh BUILD_DIR OUTPUT_PNG
set -eu
shots=$(mktemp -d)
trap 'rm -rf "$shots"' EXIT
SHOT_SCREEN=1366x768 SHOT_DPI=96 sh "$(dirname "$0")/screenshots.sh" "$1" "$shots"
cp "$shots/search-components.png" "$2"
