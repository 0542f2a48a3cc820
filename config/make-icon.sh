#!/usr/bin/env bash
# Draws the window icon (a station sending search waves) at 192 pixels and scales it to the three
# sizes the window carries, then packs the three into the icon file the Windows program is built
# with. Needs ImageMagick's convert. Run from any folder.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
blue='#1d5f99' dark='#0d3357' wave='#ffb638'
# Waves: rings around the station's top right corner, kept to the quarter above and right of it.
convert -size 192x192 "xc:$blue" \
    -fill "$wave" -draw 'circle 106,70 172,70' -fill "$blue" -draw 'circle 106,70 160,70' \
    -fill "$wave" -draw 'circle 106,70 144,70' -fill "$blue" -draw 'circle 106,70 132,70' \
    -fill "$blue" -draw 'rectangle 0,0 105,191' -draw 'rectangle 0,71 191,191' \
    -fill '#f2f5f8' -stroke "$dark" -strokewidth 5 -draw 'roundrectangle 34,70 106,166 8,8' \
    -fill "$dark" -stroke none -draw 'rectangle 46,86 94,96' -draw 'rectangle 46,106 94,116' \
    -fill '#3ccf5a' -draw 'circle 84,146 84,153' \
    -fill none -stroke "$dark" -strokewidth 6 -draw 'roundrectangle 6,6 186,186 34,34' \
    "$work/face.png"
convert -size 192x192 xc:none -fill white -draw 'roundrectangle 3,3 189,189 36,36' "$work/mask.png"
convert "$work/face.png" "$work/mask.png" -alpha off -compose CopyOpacity -composite "$work/big.png"
for size in 16 32 48; do
    convert "$work/big.png" -filter Lanczos -resize ${size}x${size} -strip "PNG32:$here/lumora-$size.png"
done
convert "$here/lumora-16.png" "$here/lumora-32.png" "$here/lumora-48.png" "$here/lumora.ico"
