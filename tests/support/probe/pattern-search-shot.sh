#!/bin/sh
# The picture docs/search-patterns.png: the real main window under Xvfb at 120 dots per inch
# on a private catalog holding the sample patterns. usage: pattern-search-shot.sh BUILD_DIR
set -eu
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/run" "$home/config" "$home/data"
chmod 700 "$home/run"
XDG_RUNTIME_DIR="$home/run" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" QT_FONT_DPI=120 \
    xvfb-run -a -s "-screen 0 2400x1300x24" "$build/tests/PatternSearchShot" \
    "$root/tests/data/samples/patterns/general.asc" "/samples/patterns/general.lib" \
    "$root/docs/search-patterns.png" "$home/catalog.sqlite"
