#!/usr/bin/env bash
# Builds a FAT disk image holding the tests' known tree (see fixture.h for what it holds).
#   make_fixture.sh FORMAT IMAGE
# FORMAT: fat12 (a 1.44 MB floppy), fat16 (16 MiB, 2048-byte clusters), fat32 (34 MB, 512-byte
# clusters), mbr (a disk whose first partition is not FAT and whose second is a 4 MiB FAT16).
set -euo pipefail
export TZ=UTC MTOOLS_SKIP_CHECK=1 PATH="$PATH:/usr/sbin:/sbin"
format=$1
image=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

case $format in
  fat12) mkfs_args=(-F 12 -S 512 -s 1 -f 2 -r 224); kib=1440 ;;
  fat16) mkfs_args=(-F 16 -S 512 -s 4); kib=16384 ;;
  fat32) mkfs_args=(-F 32 -S 512 -s 1); kib=34000 ;;
  mbr) mkfs_args=(-F 16 -S 512 -s 1); kib=4096 ;;
  *) echo "unknown format $format" >&2; exit 2 ;;
esac
cluster=$((512 * ${mkfs_args[5]}))

volume=$image
[ "$format" = mbr ] && volume=$work/partition.img
rm -f "$volume"
mkfs.fat -C --invariant -n QUARLIX "${mkfs_args[@]}" "$volume" "$kib" >/dev/null

# file NAME SIZE DATE: a file of SIZE bytes written at DATE (UTC).
file() {
  head -c "$2" /dev/zero >"$work/$1"
  touch -d "$3" "$work/$1"
}
file EMPTY.BIN 0 '1990-06-15 12:34:56'
file ONE.BIN 1 '1990-06-15 12:34:56'
file GONE.TXT 7 '1990-06-15 12:34:56'
file 'Long File Name.txt' 3 '2010-01-01 00:00:00'
file CLU.BIN "$cluster" '2005-03-01 08:00:00'
file CLU1.BIN $((cluster + 1)) '2005-03-01 08:00:00'
file NOTE.TXT 10 '1999-12-31 23:59:58'
file SECRET.DAT 5 '2020-02-29 10:00:00'

mmd -i "$volume" ::/DOS ::/HIDDEN ::/DOS/SUB
mcopy -m -i "$volume" "$work/EMPTY.BIN" "$work/ONE.BIN" "$work/GONE.TXT" "$work/Long File Name.txt" ::/
mcopy -m -i "$volume" "$work/CLU.BIN" "$work/CLU1.BIN" ::/DOS/
mcopy -m -i "$volume" "$work/NOTE.TXT" ::/DOS/SUB/
mcopy -m -i "$volume" "$work/SECRET.DAT" ::/HIDDEN/
mdel -i "$volume" ::/GONE.TXT
mattrib -i "$volume" +r ::/EMPTY.BIN
mattrib -i "$volume" -a ::/ONE.BIN
mattrib -i "$volume" -a +h +s ::/DOS/CLU.BIN
mattrib -i "$volume" +h ::/HIDDEN

if [ "$format" = mbr ]; then
  # le32 VALUE: the four bytes of VALUE, least significant first, as printf escapes.
  le32() { printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) \
             $(($1 >> 16 & 255)) $(($1 >> 24 & 255)); }
  start=63
  sectors=$((kib * 2))
  rm -f "$image"
  truncate -s $((start * 512)) "$image"
  # Partition 1: a small Linux partition (type 0x83) in sectors 1..62; partition 2: the FAT16
  # volume (type 0x06) from sector 63.
  printf "\\x00\\x00\\x00\\x00\\x83\\x00\\x00\\x00$(le32 1)$(le32 62)" |
    dd of="$image" bs=1 seek=446 conv=notrunc status=none
  printf "\\x80\\x00\\x00\\x00\\x06\\x00\\x00\\x00$(le32 $start)$(le32 $sectors)" |
    dd of="$image" bs=1 seek=462 conv=notrunc status=none
  printf '\x55\xaa' | dd of="$image" bs=1 seek=510 conv=notrunc status=none
  cat "$volume" >>"$image"
fi
