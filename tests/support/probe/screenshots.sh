#!/bin/sh
# Pictures of the main window for docs/: the real program under Xvfb, at 120 dots per inch
# (the design's own density, so one design pixel is one screen pixel), on both import
# pages at the designed size and widened by 400 pixels. Runs on a fresh, private catalog
# holding the samples. SHOT_SCREEN (default 2400x1300) and SHOT_DPI (default 120) name
# another screen.
# usage: screenshots.sh BUILD_DIR OUTPUT_DIR
set -eu
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/run" "$home/config" "$home/data" "$home/cache"
chmod 700 "$home/run"
samples=$(cd "$(dirname "$0")/../../data/samples" && pwd)
# The samples in the private catalog, so that the search page has rows to show.
XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" "$build/tools/velmora-catalog" \
    import-patterns "$samples/patterns/general.asc" "$samples/patterns/general.lib" >/dev/null
XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" "$build/tools/velmora-catalog" \
    import-components "$samples/components/analog.asc" "$samples/components/analog.eli" >/dev/null
XDG_RUNTIME_DIR="$home/run" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
XDG_CACHE_HOME="$home/cache" QT_FONT_DPI="${SHOT_DPI:-120}" \
QT_PLUGIN_PATH="$build/tests/plugins" QT_QPA_GENERIC_PLUGINS=velmoraprobe \
VELMORA_PROBE_REPORT="$home/report" VELMORA_PROBE_SHOTS="$out" \
    xvfb-run -a -s "-screen 0 ${SHOT_SCREEN:-2400x1300}x24" "$build/app/velmora"
cat "$home/report"
