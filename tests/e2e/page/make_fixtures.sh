#!/usr/bin/env bash
# Builds the browser tests' drives in FOLDER: one small tree (below), as a 16 MiB FAT16 image
# (tree.img, 2048-byte clusters), as Debian ncdu's export of the same tree with its dates
# (tree.json, and compressed tree.json.gz, tree.json.zst and by pzstd pzstd.zst) and as gdu's
# (tree-gdu.json), and a file that is no drive (notadrive.txt).
#   make_fixtures.sh FOLDER
# The tree, with sizes in KiB (1024 bytes):
#   BIG/      big.bin 4000         SMALL/  small.bin 1000
#   MID/      mid.bin 2000         readme.txt 10 bytes
#     DEEP/   deep.bin 500
# Every file is dated 2001-02-03 04:05:06 UTC but mid.bin and deep.bin, dated 2020-06-01 12:00:00.
set -euo pipefail
export TZ=UTC MTOOLS_SKIP_CHECK=1 PATH="$PATH:/usr/sbin:/sbin"
out=$1
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

tree=$work/tree
mkdir -p "$tree/BIG" "$tree/MID/DEEP" "$tree/SMALL"
# file PATH KIB DATE: a file of KIB KiB of zeros, written out (not sparse), dated DATE.
file() {
  head -c $(($2 * 1024)) /dev/zero >"$tree/$1"
  touch -d "$3" "$tree/$1"
}
old='2001-02-03 04:05:06'
new='2020-06-01 12:00:00'
file BIG/big.bin 4000 "$old"
file MID/mid.bin 2000 "$new"
file MID/DEEP/deep.bin 500 "$new"
file SMALL/small.bin 1000 "$old"
printf '0123456789' >"$tree/readme.txt"
touch -d "$old" "$tree/readme.txt"

image=$out/tree.img
rm -f "$image"
mkfs.fat -C --invariant -n QUARLIX -F 16 -S 512 -s 4 "$image" 16384 >/dev/null
mcopy -s -m -i "$image" "$tree/BIG" "$tree/MID" "$tree/SMALL" "$tree/readme.txt" ::/

ncdu -q -0 -e -o "$out/tree.json" "$tree"
gzip -c "$out/tree.json" >"$out/tree.json.gz"
zstd -q -f -o "$out/tree.json.zst" "$out/tree.json"
# pzstd writes a skippable frame before each zstd frame.
pzstd -q -f -o "$out/pzstd.zst" "$out/tree.json"
gdu -n -o "$out/tree-gdu.json" "$tree" >/dev/null

printf 'This is a text file, neither a disk image nor a scan export.\n' >"$out/notadrive.txt"
