#!/usr/bin/env bash
# Makes the page's sample scan, page/sample.json: an ncdu export of a small made-up server tree (a
# web site, its logs and backups, a home folder or two), written out as real files in a scratch
# folder and scanned with Debian's ncdu. Run by hand when the sample should change; the export is
# committed.
#   page/make_sample.sh [OUT]      OUT defaults to sample.json beside this script
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/sample.json}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/srv
export TZ=UTC

# file PATH KIB DATE: a file of KIB KiB, written out, dated DATE.
file() {
  mkdir -p "$(dirname "$root/$1")"
  head -c $(($2 * 1024)) /dev/zero >"$root/$1"
  touch -d "$3" "$root/$1"
}
file www/index.html 12 '2024-03-02 10:00'
file www/style.css 4 '2024-03-02 10:00'
for i in 1 2 3 4 5 6; do file "www/images/photo$i.jpg" $((300 + 90 * i)) '2021-07-1'"$i"' 09:30'; done
file www/downloads/manual.pdf 2400 '2019-11-20 16:00'
file www/downloads/release-3.0.tar.gz 5200 '2023-05-01 12:00'
for m in 01 02 03 04 05 06; do file "logs/access-2024-$m.log" $((700 + 10#$m * 120)) "2024-$m-28 23:59"; done
file logs/error.log 180 '2024-06-30 23:59'
file backups/db-weekly.sql.gz 6100 '2024-06-29 03:00'
file backups/db-monthly.sql.gz 5900 '2024-06-01 03:00'
file backups/old/site-2019.tar 9800 '2019-12-31 03:00'
file home/ann/notes.txt 8 '2024-06-10 08:00'
file home/ann/thesis/draft.odt 1400 '2022-02-14 20:00'
file home/ann/thesis/figures/chart.png 650 '2022-02-14 20:00'
file home/bob/music/album1.flac 7200 '2016-08-08 18:00'
file home/bob/music/album2.flac 6300 '2017-04-04 18:00'
file home/bob/todo.txt 2 '2024-06-25 07:00'
mkdir -p "$root/tmp"

# With the extended fields (-e) the export carries each file's date, for the Old / New chart. ncdu
# records the scanned folder by its full path; the sample names it /srv, as on a server.
ncdu -q -0 -e -o "$work/scan.json" "$root"
sed "1,2s|\"name\":\"$root\"|\"name\":\"/srv\"|" "$work/scan.json" >"$out"
echo "wrote $out"
