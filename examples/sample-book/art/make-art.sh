#!/usr/bin/env bash
# Draws the sample book's artwork with ImageMagick: the toolbar logo (154 x 53, 24-bit
# BMP), the program icon (32 x 32, 256 colours) and the three pictures the pages show
# (a JPEG, a GIF and a BMP). Run it from anywhere; it writes next to itself and into
# ../pages. The outputs are committed, so this only needs running after a change.
set -euo pipefail
art=$(cd "$(dirname "$0")" && pwd)
pages="$art/../pages"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Logo: a night-blue strip with a small tower, its beam and the book's name.
convert -size 154x53 xc:'#12324a' \
    -fill '#f4e9c8' -draw 'polygon 10,48 22,48 19,14 13,14' \
    -fill '#c0392b' -draw 'rectangle 12,10 20,14' \
    -fill '#ffd34d' -draw 'polygon 20,12 60,2 60,22' \
    -fill '#f4e9c8' -font DejaVu-Sans-Bold -pointsize 13 -draw "text 62,24 'Lighthouses'" \
    -fill '#9fc5d8' -font DejaVu-Sans -pointsize 10 -draw "text 62,40 'a little guide'" \
    -type TrueColor -define bmp:format=bmp3 -compress none BMP3:"$art/logo.bmp"

# Icon: the tower on a sea-and-sky gradient, reduced to a 256-colour palette.
convert -size 32x32 gradient:'#2a6f97-#0b2c3d' \
    -fill '#f4e9c8' -draw 'polygon 12,30 20,30 18,8 14,8' \
    -fill '#c0392b' -draw 'rectangle 13,4 19,8' -draw 'rectangle 13,16 19,19' \
    -fill '#ffd34d' -draw 'polygon 19,5 31,1 31,10' \
    -dither None -colors 256 -type Palette BMP3:"$tmp/icon.bmp"
convert "$tmp/icon.bmp" -type Palette "$art/icon.ico"

# Page pictures, named in lower case as the pages refer to them.
convert -size 320x200 gradient:'#0b1d2b-#1f4f6b' \
    -fill '#ffd34d' -draw 'polygon 150,70 320,20 320,130' \
    -fill '#f4e9c8' -draw 'polygon 135,200 165,200 158,70 142,70' \
    -fill '#c0392b' -draw 'rectangle 140,58 160,70' \
    -quality 85 "$pages/beam.jpg"
convert -size 160x160 xc:'#eef6f8' \
    -fill none -stroke '#1f6f8b' -strokewidth 3 \
    -draw 'circle 80,80 80,10' -draw 'circle 80,80 80,30' -draw 'circle 80,80 80,50' \
    -fill '#ffd34d' -stroke none -draw 'circle 80,80 80,68' \
    "$pages/lens.gif"
convert -size 120x200 xc:'#d8ecf3' \
    -fill '#f4e9c8' -draw 'polygon 40,190 80,190 72,40 48,40' \
    -fill '#c0392b' -draw 'rectangle 44,30 76,40' -draw 'rectangle 46,90 74,110' \
    -fill '#333333' -draw 'polygon 42,30 78,30 60,15' \
    -fill '#2a6f97' -draw 'rectangle 0,190 120,200' \
    -type TrueColor BMP3:"$pages/tower.bmp"
