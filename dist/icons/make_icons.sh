#!/usr/bin/env bash
# Renders pingtide.svg into the PNG sizes of the hicolor icon theme, next to
# this script (hicolor/<N>x<N>/apps/pingtide.png). The PNGs are committed, so
# building needs no SVG renderer; run this after changing the SVG.
# Needs rsvg-convert (Debian: librsvg2-bin).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
for n in 16 22 24 32 48 64 128 256; do
  mkdir -p "$here/hicolor/${n}x${n}/apps"
  rsvg-convert --width "$n" --height "$n" --output "$here/hicolor/${n}x${n}/apps/pingtide.png" "$here/pingtide.svg"
done
