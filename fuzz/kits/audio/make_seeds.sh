#!/usr/bin/env bash
# Writes the seed files of vorbis_media with qv-tone: short tones in the formats the decoder takes.
# usage: make_seeds.sh PATH/TO/qv-tone   (run from anywhere; the corpus beside this script is rewritten)
set -euo pipefail
tool=${1:?usage: make_seeds.sh PATH/TO/qv-tone}
here=$(cd "$(dirname "$0")" && pwd)
out="$here/corpus/vorbis_media"
mkdir -p "$out"
"$tool" --freq 440 --frames 400 --rate 8000 --channels 1 --quality 0 "$out/mono_8k.ogg"
"$tool" --freq 1000 --frames 2000 --rate 44100 --channels 2 --quality 0 "$out/stereo_44k.ogg"
"$tool" --freq 5000 --frames 3000 --rate 192000 --channels 1 --quality 0.2 "$out/mono_192k.ogg"
