#!/usr/bin/env bash
# Writes the export fuzz target's seed corpus, committed as tests/platform/dos/export/corpus: real
# exports by ncdu (with and without the extended fields, with an excluded directory) and by gdu of
# a small tree holding every kind of entry the reader treats apart, plain and compressed; given
# the built quarlix, also the exports it writes (QUARLIX_EXPORT) of that tree, of a FAT16 image
# with attributes and a damaged name, and of ncdu's and gdu's exports, plain, gzip and zstd.
#   make_seeds.sh CORPUS_FOLDER [QUARLIX_BINARY]
set -euo pipefail
corpus=$(realpath -m "$1")
quarlix=${2:+$(realpath "$2")}
fat16=$(realpath "$(dirname "$0")/../fat/corpus/fat16")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$corpus"
cd "$work"
mkdir -p tree/sub/deeper "tree/back\\slash" tree/.dot tree/skipped
printf 'hello\n' >tree/a.txt
: >tree/empty
head -c 5000 /dev/zero >tree/sub/deeper/big
ln tree/a.txt tree/sub/link
touch "tree/$(printf 'bad\377name')" "tree/$(printf '%0255d' 0)" "tree/back\\slash/in" tree/skipped/x
mkfifo tree/pipe
chmod a-w tree/a.txt

ncdu -q -e -o "$corpus/ncdu-extended.json" tree 2>/dev/null
ncdu -q -o "$corpus/ncdu.json" --exclude skipped tree 2>/dev/null
gdu -o "$corpus/gdu.json" tree >/dev/null
gzip -c "$corpus/ncdu-extended.json" >"$corpus/ncdu-extended.json.gz"
zstd -q -c "$corpus/gdu.json" >"$corpus/gdu.json.zst"

[ -n "$quarlix" ] || exit 0
# export SOURCE NAME: quarlix's export of the drive SOURCE, as NAME.json, .json.gz and .json.zst.
export_with_quarlix() {
  for ending in json json.gz json.zst; do
    QUARLIX_VIDEO=headless QUARLIX_DRIVE="$1" QUARLIX_EXPORT="$corpus/$2.$ending" TZ=UTC "$quarlix" >/dev/null
  done
}
chmod u+w tree/a.txt
rm tree/pipe
export_with_quarlix tree quarlix-folder
cp "$fat16" fat16.img
# "O*E.BIN": a wildcard in a short name is damage, left out of the export.
python3 -c "import sys; b=bytearray(open(sys.argv[1],'rb').read()); i=b.index(b'ONE     BIN'); b[i+1]=ord('*'); open(sys.argv[1],'wb').write(b)" fat16.img
export_with_quarlix fat16.img quarlix-fat16
cp "$corpus/ncdu-extended.json" ncdu.json
cp "$corpus/gdu.json" gdu.json
export_with_quarlix ncdu.json quarlix-ncdu
export_with_quarlix gdu.json quarlix-gdu
