#!/bin/sh
# Draws the maker's logo (public/tavisk-logo.png): a violet isometric cube mark on a transparent ground.
set -eu
out="${1:-$(dirname "$0")/../public/tavisk-logo.png}"
convert -size 96x96 xc:none \
  -fill '#6e5bf4' -stroke none -draw 'polygon 48,8 86,28 48,48 10,28' \
  -fill '#4a3bc4' -draw 'polygon 10,28 48,48 48,90 10,70' \
  -fill '#b6abff' -draw 'polygon 86,28 48,48 48,90 86,70' \
  -stroke '#ffffff' -strokewidth 3 -fill none -draw 'polyline 30,39 48,48 66,39' \
  -draw 'line 48,48 48,70' \
  -strip "$out"
