#!/usr/bin/env bash
# Writes the seed archives of archive_header and archive_lookup with qv-archive.
# usage: make_seeds.sh PATH/TO/qv-archive   (run from anywhere; the corpora beside this script are rewritten)
set -euo pipefail
tool=${1:?usage: make_seeds.sh PATH/TO/qv-archive}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/empty" "$work/one" "$work/tree/maps/arena" "$work/tree/sound" "$work/tree/Empty" "$work/packed"
printf 'hello' > "$work/one/Readme.txt"
printf 'abc' > "$work/tree/a.txt"
printf 'layout' > "$work/tree/maps/arena/B.dat"
printf 'notes' > "$work/tree/maps/c.txt"
: > "$work/tree/sound/d.wav"
for i in $(seq 1 40); do printf 'arena team lane %d\n' "$i"; done > "$work/packed/text.txt"
printf 'tiny' > "$work/packed/tiny.bin"

for corpus in archive_header archive_lookup; do
  out="$here/corpus/$corpus"
  mkdir -p "$out"
  "$tool" create "$out/empty.Arch04" "$work/empty" --store
  "$tool" create "$out/one_member.Arch04" "$work/one" --store
  "$tool" create "$out/plain_tree.Arch04" "$work/tree" --store
  "$tool" create "$out/compressed.Arch04" "$work/packed"
done
