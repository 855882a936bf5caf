#!/usr/bin/env bash
# Writes the seed movies of ui_movie with qv-movie.
# usage: make_seeds.sh PATH/TO/qv-movie   (run from anywhere; the corpus beside this script is rewritten)
set -euo pipefail
tool=${1:?usage: make_seeds.sh PATH/TO/qv-movie}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Font bytes are only checked for their size by the reader.
printf '\0\1\0\0font' > "$work/face.ttf"
printf 'movie 1 1 1 1\n' > "$work/tiny.txt"
cat > "$work/menu.txt" <<'DESC'
movie 800 600 30 60
rect FF101020 0 0 800 600
rect 80FFFFFF 100 250 700 300 10 59
image ui/logo.tex 350 20 450 120
text title 100 130 700 190 Sans 40 FFFFFFFF centre : #TITLE
text startLabel 300 250 500 300 Sans 24 FFFFFF00 centre : #START
text score 600 550 790 590 Mono 16 FF00FF00 right multiline wrap markup : <b>0</b>
var lives number 3
var player string : Ada Lovelace
var sound bool true
button start 300 250 500 300 startLabel StartGame s:arena n:2 b:true
button quit 300 350 500 400 - Quit
DESC
cat > "$work/fonts.txt" <<'DESC'
movie 1 1 1 1
font MenuFace bold face.ttf
font MenuFace italic face.ttf
DESC
out="$here/corpus/ui_movie"
mkdir -p "$out"
for name in tiny menu fonts; do "$tool" "$work/$name.txt" "$out/$name.gfx"; done
