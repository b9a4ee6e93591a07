#!/usr/bin/env bash
# Writes the FAT fuzz target's seed corpus, committed as tests/platform/dos/fat/corpus: the fixture images,
# cut a little past their last used cluster so that mutations land on the boot sector, the FATs
# and the directories rather than on empty data. The images are made with fixed volume ids and
# dates, so the seeds come out the same on every run.
#   make_seeds.sh CORPUS_FOLDER
set -euo pipefail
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
