#!/usr/bin/env bash
# Writes the seed files of property_database with qv-objres.
# usage: make_seeds.sh PATH/TO/qv-objres   (run from anywhere; the corpus beside this script is rewritten)
set -euo pipefail
tool=${1:?usage: make_seeds.sh PATH/TO/qv-objres}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf 'record ObjectDB Only 1 2 3 4 5\n' > "$work/one.txt"
cat > "$work/three.txt" <<'DESC'
record ObjectDB Door 7 1.5
record ObjectDB Crate 3
record ObjectDB Lamp 0x10 -2
record Sounds Boom -1
record Sounds Hum 2
record Zones Base 1e3
DESC
out="$here/corpus/property_database"
mkdir -p "$out"
for name in one three; do "$tool" --format propdb "$work/$name.txt" "$out/$name.propdb"; done
