#!/usr/bin/env bash
# Writes the export fuzz target's seed corpus, committed as tests/platform/dos/export/corpus: real
# exports by ncdu (with and without the extended fields, with an excluded directory) and by gdu of
# a small tree holding every kind of entry the reader treats apart, plain and compressed.
#   make_seeds.sh CORPUS_FOLDER
set -euo pipefail
corpus=$(realpath -m "$1")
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
