#!/usr/bin/env bash
# Draws the reader's own pictures for the About window with ImageMagick:
#   about-logo.png  154 x 53   the reader's logo (Image2)
#   about-side.png  103 x 177  the side picture of the maker's panel (Image1)
# Run from anywhere; writes next to this script. The PNGs are committed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
font=DejaVu-Sans-Bold

# Logo: an open book beside the name, on white (the About window's top panel is white).
convert -size 154x53 xc:white \
    -fill '#1f3f7f' -stroke '#1f3f7f' -strokewidth 1 \
    -draw 'polygon 6,14 22,10 22,44 6,48' \
    -draw 'polygon 24,10 40,14 40,48 24,44' \
    -fill white -stroke none \
    -draw 'line 9,20 19,17' -draw 'line 9,26 19,23' -draw 'line 9,32 19,29' \
    -draw 'line 27,17 37,20' -draw 'line 27,23 37,26' -draw 'line 27,29 37,32' \
    -fill '#1f3f7f' -font "$font" -pointsize 19 -annotate +46+32 'Vellumo' \
    -fill '#c00000' -font DejaVu-Sans -pointsize 9 -annotate +48+45 'R E A D E R' \
    -depth 8 -type TrueColor -define png:color-type=2 "$here/about-logo.png"

# Side picture: a dark-blue spine with gold bands and a page edge.
convert -size 103x177 gradient:'#2a4f9a'-'#102452' \
    -fill '#d9b44a' -draw 'rectangle 0,18 102,22' -draw 'rectangle 0,154 102,158' \
    -fill '#f4efe0' -draw 'rectangle 88,0 102,176' \
    -stroke '#c9c0a8' -draw 'line 91,0 91,176' -draw 'line 95,0 95,176' -draw 'line 99,0 99,176' \
    -stroke none -fill '#d9b44a' -font "$font" -pointsize 22 \
    -gravity center -annotate -90x-90+-7+0 'Vellumo' \
    -depth 8 -type TrueColor -define png:color-type=2 "$here/about-side.png"
