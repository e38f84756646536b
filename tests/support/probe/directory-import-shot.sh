#!/bin/sh
# The picture docs/directory-import.png: the window under Xvfb at 120 dots per inch while
# it imports a folder of a hundred generated pattern libraries.
# usage: directory-import-shot.sh BUILD_DIR OUTPUT_PNG
set -eu
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/libs" "$work/run"
chmod 700 "$work/run"
i=0
while [ $i -lt 100 ]; do
    name=$(printf 'library%03d' $i)
    : > "$work/libs/$name.lib"
    awk -v lib="$name" 'BEGIN {
        print "(AsciiLibrary \"pattern\"\n  (Name \"" lib "\")\n  (Patterns";
        for (p = 0; p < 1500; p++) {
            print "    (Pattern \"" lib "-" p "\"";
            for (pad = 1; pad <= 8; pad++) print "      (Pad " pad " (Position 0 0))";
            print "      (Categories\n        (CategoryTypeType \"Pitch\" \"Pitch 1.27mm\")\n      )\n    )";
        }
        print "  )\n)" }' > "$work/libs/$name.asc"
    i=$((i + 1))
done
XDG_RUNTIME_DIR="$work/run" QT_FONT_DPI=120 \
    xvfb-run -a -s "-screen 0 2400x1300x24" "$build/tests/DirectoryImportShot" "$work/libs" "$2" "$work/catalog.sqlite"
