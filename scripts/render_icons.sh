#!/usr/bin/env bash
# Renders the program icon's PNG sizes from its SVG. The PNGs are committed, so
# only a changed icon needs this (and rsvg-convert: apt-get install librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/../packaging/icons"
for size in 48 128; do
  rsvg-convert --width "$size" --height "$size" --output "quillanvero-$size.png" quillanvero.svg
done
