#!/usr/bin/env bash
# Writes the seed files of cursor_file with qv-cursor.
# usage: make_seeds.sh PATH/TO/qv-cursor   (run from anywhere; the corpus beside this script is rewritten)
set -euo pipefail
tool=${1:?usage: make_seeds.sh PATH/TO/qv-cursor}
here=$(cd "$(dirname "$0")" && pwd)
out="$here/corpus/cursor_file"
mkdir -p "$out"
"$tool" samples "$out"
