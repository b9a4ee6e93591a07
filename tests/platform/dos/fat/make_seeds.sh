#!/usr/bin/env bash
# Writes the FAT fuzz target's seed corpus, committed as tests/platform/dos/fat/corpus: the fixture images,
# cut a little past their last used cluster so that mutations land on the boot sector, the FATs
# and the directories rather than on empty data, and three floppies of shapes that cost the most
# to read: a deep chain of directories, a root of repeated names, and a directory whose cluster
# chain breaks. The images are made with fixed volume ids and dates, so the seeds come out the
# same on every run.
#   make_seeds.sh CORPUS_FOLDER
set -euo pipefail
export TZ=UTC MTOOLS_SKIP_CHECK=1 PATH="$PATH:/usr/sbin:/sbin"
here=$(cd "$(dirname "$0")" && pwd)
corpus=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$corpus"

declare -A keep=([fat12]=24K [fat16]=80K [fat32]=600K [mbr]=96K)
for format in "${!keep[@]}"; do
  bash "$here/make_fixture.sh" "$format" "$work/$format.img"
  head -c "${keep[$format]}" "$work/$format.img" >"$corpus/$format"
done

# A 1.44 MB floppy: its FATs lie at bytes 512 and 5120, its data (cluster 2) at 16,896.
floppy() {
  rm -f "$1"
  mkfs.fat -C --invariant -F 12 -S 512 -s 1 -f 2 -r 224 "$1" 1440 >/dev/null
}
# Writes the bytes given as printf escapes at OFFSET of IMAGE.
put() { printf "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }
# fat12_set IMAGE CLUSTER VALUE: the cluster's 12-bit entry in both FATs.
fat12_set() {
  local fat at low high
  for fat in 512 5120; do
    at=$((fat + $2 * 3 / 2))
    read -r low high < <(od -An -tu1 -j "$at" -N 2 "$1")
    if (($2 & 1)); then
      low=$(((low & 0x0F) | ($3 & 0x0F) << 4)) high=$(($3 >> 4))
    else
      low=$(($3 & 0xFF)) high=$(((high & 0xF0) | $3 >> 8))
    fi
    put "$1" "$at" "$(printf '\\x%02x\\x%02x' "$low" "$high")"
  done
}
files() {  # FOLDER NAME...: files of one byte
  mkdir -p "$1"
  local folder=$1
  shift
  for name in "$@"; do printf x >"$folder/$name"; done
}

# Deep: D inside D, 40 levels, one cluster each from cluster 2 on.
floppy "$work/deep.img"
paths=() path=::
for _ in $(seq 40); do path=$path/D; paths+=("$path"); done
mmd -i "$work/deep.img" "${paths[@]}"
head -c 40K "$work/deep.img" >"$corpus/deep-chain"

# Repeats: ABCDEF00 .. ABCDEF29 and ABCDEF~1, then ABCDEG00 .. ABCDEG29 renamed in the root to
# repeat the first thirty.
floppy "$work/repeats.img"
files "$work/repeats" ABCDEF~1 $(printf 'ABCDEF%02d ' $(seq 0 29)) $(printf 'ABCDEG%02d ' $(seq 0 29))
(cd "$work/repeats" && mcopy -i "$work/repeats.img" ABCDEF~1 ABCDEF[0-9][0-9] ABCDEG[0-9][0-9] ::/)
for at in $(head -c 16896 "$work/repeats.img" | grep -obUa ABCDEG | cut -d: -f1); do
  put "$work/repeats.img" $((at + 5)) F
done
head -c 20K "$work/repeats.img" >"$corpus/repeated-names"

# Broken: BIG (cluster 2) holds 20 files, 14 in its first cluster; its first cluster's FAT entry
# points past the last cluster.
floppy "$work/broken.img"
mmd -i "$work/broken.img" ::/BIG
files "$work/broken" $(printf 'F%02d ' $(seq 1 20))
(cd "$work/broken" && mcopy -i "$work/broken.img" F[0-9][0-9] ::/BIG/)
fat12_set "$work/broken.img" 2 0xF00
head -c 32K "$work/broken.img" >"$corpus/broken-chain"
