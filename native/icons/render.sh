#!/usr/bin/env bash
# Renders the bundle icons from the one drawing, icon.svg: the PNGs at 32, 128 and 256 pixels,
# the Windows icon (several sizes in one file) and the macOS icon (PNG-based entries). Run it
# after changing the drawing and commit the results; the build reads 128x128@2x.png for the
# window's raw 256 x 256 pixels.
set -euo pipefail
cd "$(dirname "$0")"

render() { rsvg-convert --width "$1" --height "$1" icon.svg --output "$2"; }
render 32 32x32.png
render 128 128x128.png
render 256 128x128@2x.png

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for size in 16 24 32 48 64 256; do render "$size" "$tmp/$size.png"; done
convert "$tmp"/16.png "$tmp"/24.png "$tmp"/32.png "$tmp"/48.png "$tmp"/64.png "$tmp"/256.png icon.ico

# An icns file is a header ("icns", total length) and typed entries (type, entry length, data);
# ic07, ic08 and ic09 hold 128, 256 and 512 pixel PNGs.
render 512 "$tmp/512.png"
python3 - "$tmp" <<'PY'
import struct, sys, pathlib
tmp = pathlib.Path(sys.argv[1])
entries = b"".join(
    kind + struct.pack(">I", 8 + len(data)) + data
    for kind, data in ((b"ic07", pathlib.Path("128x128.png").read_bytes()),
                       (b"ic08", pathlib.Path("128x128@2x.png").read_bytes()),
                       (b"ic09", (tmp / "512.png").read_bytes())))
pathlib.Path("icon.icns").write_bytes(b"icns" + struct.pack(">I", 8 + len(entries)) + entries)
PY
