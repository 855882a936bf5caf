#!/usr/bin/env bash
# Writes the seed files of volume_db with qv-volume: valid databases (boxes and convex shapes in
# sets, a version 7 file, one with a property database) and a few cut short.
# usage: make_volume_db_seeds.sh PATH/TO/qv-volume   (the corpus beside this script is rewritten)
set -euo pipefail
tool=${1:?usage: make_volume_db_seeds.sh PATH/TO/qv-volume}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat > "$work/boxes.txt" <<'DESC'
database 3
type Water
type Fog 1
box unit -1 -1 -1 1 1 1
box slab 0 0 0 40 2 40
volume Water unit 0 0 0
volume Fog slab 10 0 -5 rot=0,0.7071068,0,0.7071068 scale=2 link=9
set 12
volume Water slab -100 0 100 link=3
DESC
cat > "$work/convex.txt" <<'DESC'
database 0x10001
type Ladder 2
convex corner
plane 1 0 0 0
face 0 0 0 0 1 0 0 0 1
plane 0 1 0 0
face 0 0 0 1 0 0 0 0 1
plane 0 0 1 0
face 0 0 0 1 0 0 0 1 0
plane -0.57735 -0.57735 -0.57735 -0.57735
face 1 0 0 0 1 0 0 0 1
volume Ladder corner 1 2 3
set 5
set 6
volume Ladder corner 4 5 6 scale=0.5
DESC
cat > "$work/version7.txt" <<'DESC'
version 7
database 8
type Water
box unit -1 -1 -1 1 1 1
set 8
DESC
cat > "$work/records.txt" <<'DESC'
database 4
type Water
type Ladder 3
box unit -1 -1 -1 1 1 1
record Deep 3 1.5
record Shallow 1 0.25
volume Water unit 0 0 0 record=Shallow
volume Ladder unit 5 0 0 record=Deep link=1
DESC
out="$here/corpus/volume_db"
rm -rf "$out"
mkdir -p "$out"
for name in boxes convex version7 records; do "$tool" "$work/$name.txt" "$out/$name.volm"; done
printf '' > "$out/empty.volm"
head -c 40 "$out/boxes.volm" > "$out/cut_header.volm"
head -c 200 "$out/boxes.volm" > "$out/cut_planes.volm"
size=$(stat -c %s "$out/records.volm")
head -c $((size - 10)) "$out/records.volm" > "$out/cut_records.volm"
