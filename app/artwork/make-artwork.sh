#!/usr/bin/env bash
# Draws the reader's own pictures for the About window with ImageMagick:
#   about-logo.png  154 x 53   the reader's logo (Image2)
#   about-side.png  103 x 177  the side picture of the maker's panel (Image1)
# and each again at twice the size (about-logo@2x.png, about-side@2x.png), the same
# drawing for screens of twice the density.
# Run from anywhere; writes next to this script. The PNGs are committed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
font=DejaVu-Sans-Bold

# $1: the scale (1 or 2); $2: what the file names end in.
draw() {
    local s=$1 suffix=$2
    # Shapes are given in the 1 x picture's pixels and scaled; text is placed and sized.
    local n="scale $s,$s"
    # A line of the fill is one pixel wide whatever the scale; finer ones get a stroke too.
    local line_stroke=none
    [ "$s" -gt 1 ] && line_stroke=white

    # Logo: an open book beside the name, on white (the About window's top panel is white).
    convert -size $((154 * s))x$((53 * s)) xc:white \
        -fill '#1f3f7f' -stroke '#1f3f7f' -strokewidth "$s" \
        -draw "$n polygon 6,14 22,10 22,44 6,48" \
        -draw "$n polygon 24,10 40,14 40,48 24,44" \
        -fill white -stroke "$line_stroke" -strokewidth $((s - 1)) \
        -draw "$n line 9,20 19,17" -draw "$n line 9,26 19,23" -draw "$n line 9,32 19,29" \
        -draw "$n line 27,17 37,20" -draw "$n line 27,23 37,26" -draw "$n line 27,29 37,32" \
        -stroke none -fill '#1f3f7f' -font "$font" -pointsize $((19 * s)) -annotate +$((46 * s))+$((32 * s)) 'Vellumo' \
        -fill '#c00000' -font DejaVu-Sans -pointsize $((9 * s)) -annotate +$((48 * s))+$((45 * s)) 'R E A D E R' \
        -depth 8 -type TrueColor -define png:color-type=2 "$here/about-logo$suffix.png"

    # Side picture: a dark-blue spine with gold bands and a page edge.
    convert -size $((103 * s))x$((177 * s)) gradient:'#2a4f9a'-'#102452' \
        -fill '#d9b44a' -draw "$n rectangle 0,18 102,22" -draw "$n rectangle 0,154 102,158" \
        -fill '#f4efe0' -draw "$n rectangle 88,0 102,176" \
        -stroke '#c9c0a8' -strokewidth "$s" \
        -draw "$n line 91,0 91,176" -draw "$n line 95,0 95,176" -draw "$n line 99,0 99,176" \
        -stroke none -fill '#d9b44a' -font "$font" -pointsize $((22 * s)) \
        -gravity center -annotate -90x-90+$((-7 * s))+0 'Vellumo' \
        -depth 8 -type TrueColor -define png:color-type=2 "$here/about-side$suffix.png"
}

draw 1 ""
draw 2 "@2x"
