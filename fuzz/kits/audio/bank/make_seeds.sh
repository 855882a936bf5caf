#!/usr/bin/env bash
# Writes the seed banks of audio_bank with qv-soundbank.
# usage: make_seeds.sh PATH/TO/qv-soundbank   (run from anywhere; the corpus beside this script is rewritten)
set -euo pipefail
tool=${1:?usage: make_seeds.sh PATH/TO/qv-soundbank}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Only the first bytes of embedded media are checked by the bank reader.
printf 'OggS\0\2\0\0tone' > "$work/tone.ogg"
printf 'OggS\0\2\0\0step' > "$work/step.ogg"
printf 'bank Tiny\nstream music\nevent play_music 100\n  play music loop\n' > "$work/tiny.txt"
cat > "$work/full.txt" <<'DESC'
bank Level1
media tone tone.ogg
media step step.ogg
stream music
marker tone 0 start
marker tone 22050 middle
marker music 96000 chorus
container steps surface step stone=tone grass=step
event play_ambience 40
  play tone loop gain=0.5
  play steps radius=12.5
  switch surface grass
event stop_ambience 2
  stop play_ambience fade=250
  pause music
  resume play_ambience fade=10
  state music calm
event silence 1
DESC
out="$here/corpus/audio_bank"
mkdir -p "$out"
for name in tiny full; do "$tool" "$work/$name.txt" "$out/$name.bnk"; done
