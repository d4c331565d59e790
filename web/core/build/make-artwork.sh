#!/usr/bin/env bash
# Draws the entry page's artwork (icons, social image, noise, gradient) from
# our own SVG and writes it into web/public. Needs ImageMagick. Run by hand
# after changing the drawing; the outputs are committed.
set -euo pipefail
pub=$(cd "$(dirname "$0")/../../public" && pwd)
mkdir -p "$pub/favicon" "$pub/images"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The mark: a waveform of seven rounded bars on a dark rounded square.
bars=""
heights=(18 34 52 70 46 30 14)
for i in "${!heights[@]}"; do
  h=${heights[$i]}
  x=$((19 + i * 9))
  y=$((50 - h / 2))
  colour="#eeeeee"
  [ "$i" -eq 3 ] && colour="#91a6d9"
  bars+="<rect x=\"$x\" y=\"$y\" width=\"6\" height=\"$h\" rx=\"3\" fill=\"$colour\"/>"
done
mark() { # $1 = corner radius of the background
  echo "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\" viewBox=\"0 0 100 100\"><rect width=\"100\" height=\"100\" rx=\"$1\" fill=\"#09090b\"/>$bars</svg>"
}
mark 22 > "$pub/favicon/favicon.svg"
mark 0 > "$tmp/square.svg"

png() { convert -background none -density "$3" "$1" -resize "$2x$2" -strip "$4"; }
png "$pub/favicon/favicon.svg" 96 300 "$pub/favicon/favicon-96x96.png"
png "$tmp/square.svg" 180 500 "$pub/favicon/apple-touch-icon.png"
png "$tmp/square.svg" 192 500 "$pub/favicon/web-app-manifest-192x192.png"
png "$tmp/square.svg" 512 1300 "$pub/favicon/web-app-manifest-512x512.png"
for s in 16 32 48; do png "$pub/favicon/favicon.svg" "$s" 300 "$tmp/ico-$s.png"; done
convert "$tmp/ico-16.png" "$tmp/ico-32.png" "$tmp/ico-48.png" "$pub/favicon/favicon.ico"

# Social preview: the mark and the name on a dark gradient, 2876x1601.
cat > "$tmp/og.svg" <<SVG
<svg xmlns="http://www.w3.org/2000/svg" width="2876" height="1601" viewBox="0 0 2876 1601">
  <defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1">
    <stop offset="0" stop-color="#09090b"/><stop offset="1" stop-color="#14185a"/></linearGradient></defs>
  <rect width="2876" height="1601" fill="url(#g)"/>
  <g transform="translate(1038 400) scale(8)">$bars</g>
  <text x="1438" y="1300" font-family="DejaVu Sans" font-weight="bold" font-size="220" fill="#eeeeee" text-anchor="middle">LIRVAT</text>
</svg>
SVG
convert -density 96 "$tmp/og.svg" -resize "2876x1601!" -quality 80 "$pub/images/opengraph.webp"

# Grain laid over the whole window, and the soft background glow.
convert -seed 7 -size 200x200 xc:gray50 +noise Random -colorspace Gray -alpha set -channel A -evaluate set 6% +channel -depth 8 -strip "$pub/images/noise.png"
convert -size 1600x900 radial-gradient:'#6474be'-'#09090b' -quality 70 "$pub/images/gradient_2x.webp"

# Loading animation (vector, 30 frames): five bars rising and falling in turn.
mkdir -p "$pub/animations"
node - "$pub/animations/loading.json" <<'JS'
const ease = { i: { x: [0.45], y: [1] }, o: { x: [0.55], y: [0] } }
const bar = (n) => {
  const t0 = n * 4
  const scale = (t, h) => ({ t, s: [100, h, 100], ...ease })
  return {
    ddd: 0, ind: n + 1, ty: 4, nm: `bar${n + 1}`, sr: 1, ao: 0, ip: 0, op: 40, st: 0, bm: 0,
    ks: {
      o: { a: 0, k: 100 }, r: { a: 0, k: 0 }, a: { a: 0, k: [0, 0, 0] },
      p: { a: 0, k: [18 + n * 16, 50, 0] },
      s: { a: 1, k: [scale(0, 30), scale(t0, 30), scale(t0 + 8, 100), scale(t0 + 16, 30), { t: 40, s: [100, 30, 100] }] },
    },
    shapes: [{ ty: 'gr', nm: 'bar', it: [
      { ty: 'rc', d: 1, s: { a: 0, k: [8, 56] }, p: { a: 0, k: [0, 0] }, r: { a: 0, k: 4 } },
      { ty: 'fl', c: { a: 0, k: n === 2 ? [0.569, 0.651, 0.851, 1] : [0.933, 0.933, 0.933, 1] }, o: { a: 0, k: 100 }, r: 1 },
      { ty: 'tr', p: { a: 0, k: [0, 0] }, a: { a: 0, k: [0, 0] }, s: { a: 0, k: [100, 100] }, r: { a: 0, k: 0 }, o: { a: 0, k: 100 } },
    ] }],
  }
}
const animation = { v: '5.7.0', fr: 30, ip: 0, op: 40, w: 100, h: 100, nm: 'loading', ddd: 0, assets: [], layers: [0, 1, 2, 3, 4].map(bar) }
require('node:fs').writeFileSync(process.argv[2], JSON.stringify(animation))
JS
