#!/bin/sh
# The picture docs/search-components-laptop.png: the real program under Xvfb on a laptop's
# 1366x768 screen at 96 dots per inch, where the window is too large for its designed size
# and opens fitted into the screen. Runs on a fresh, private catalog holding the samples.
# usage: laptop-shot.sh BUILD_DIR OUTPUT_PNG
set -eu
build=$(cd "$1" && pwd)
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/run" "$home/config" "$home/data" "$home/cache" "$home/shots"
chmod 700 "$home/run"
samples=$(cd "$(dirname "$0")/../../data/samples" && pwd)
XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" "$build/tools/velmora-catalog" \
    import-patterns "$samples/patterns/general.asc" /samples/patterns/general.lib >/dev/null
XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" "$build/tools/velmora-catalog" \
    import-components "$samples/components/analog.asc" /samples/components/analog.eli >/dev/null
# The probe takes its pictures of the window as it opened; only the search page's is kept.
XDG_RUNTIME_DIR="$home/run" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
XDG_CACHE_HOME="$home/cache" QT_FONT_DPI=96 \
QT_PLUGIN_PATH="$build/tests/plugins" QT_QPA_GENERIC_PLUGINS=velmoraprobe \
VELMORA_PROBE_REPORT="$home/report" VELMORA_PROBE_SHOTS="$home/shots" \
    xvfb-run -a -s "-screen 0 1366x768x24 -dpi 96" "$build/app/velmora"
cat "$home/report"
cp "$home/shots/search-components.png" "$2"
