#!/usr/bin/env bash
# Writes the seed bundles of bundle_load with qv-bundle.
# usage: make_seeds.sh PATH/TO/qv-bundle   (run from anywhere; the corpus beside this script is rewritten)
set -euo pipefail
tool=${1:?usage: make_seeds.sh PATH/TO/qv-bundle}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for i in $(seq 1 30); do printf 'spark %d\n' "$i"; done > "$work/spark.fx"
printf 'Arena' > "$work/title.txt"
: > "$work/empty.bin"
printf 'abcdefgh' > "$work/eight.bin"

out="$here/corpus/bundle_load"
mkdir -p "$out"
"$tool" create "$out/empty.bndl"
"$tool" create "$out/label_only.bndl" --label "Levels\\Arena"
"$tool" create "$out/folders_and_members.bndl" --label arena --folder maps/arena --folder sounds \
  --member models\\hero.mdl --member textures\\sky.tex --member arena
"$tool" create "$out/embedded.bndl" --label fx --embed fx\\spark.fx="$work/spark.fx" \
  --embed text\\title.txt="$work/title.txt" --embed empty.bin="$work/empty.bin" --embed eight.bin="$work/eight.bin"
"$tool" create "$out/everything.bndl" --label "Levels\\Arena" --folder maps --member models\\hero.mdl \
  --embed text\\title.txt="$work/title.txt" --folder "" --embed fx\\spark.fx="$work/spark.fx"
