#!/usr/bin/env bash
# Makes the committed icons from packaging/dump2obj.svg: the Windows program's
# dump2obj.ico and the PNGs of the Linux icon theme. Run it after changing the
# SVG and commit what it writes; the build itself needs no image tool.
# Needs rsvg-convert (Debian's librsvg2-bin) and icotool (icoutils).
set -euo pipefail
cd "$(dirname "$0")"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

render() {
    rsvg-convert --width "$1" --height "$1" dump2obj.svg --output "$2"
}

# Explorer picks the size it shows from these; 256 is stored as PNG, as Windows expects.
ico_sizes=(16 24 32 48 64 128)
pngs=()
for size in "${ico_sizes[@]}"; do
    render "$size" "$scratch/$size.png"
    pngs+=("$scratch/$size.png")
done
render 256 "$scratch/256.png"
icotool --create --output=dump2obj.ico "${pngs[@]}" --raw="$scratch/256.png"

for size in 48 256; do
    render "$size" "dump2obj-$size.png"
done
