#!/usr/bin/env bash
# Writes the seed files of object_list and objres_container with qv-objres.
# usage: make_seeds.sh PATH/TO/qv-objres   (run from anywhere; the corpora beside this script are rewritten)
set -euo pipefail
tool=${1:?usage: make_seeds.sh PATH/TO/qv-objres}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat > "$work/arena.txt" <<'DESC'
value 9
record ObjectDB Door 7 1.5
record ObjectDB Crate 3
record Sounds Boom -1
object Spawn spawn_0 0 0 0
group 4
object Door door_a 1 -2 0.5 rot=0,1,0,0 props=Door value=12
object Crate crate_1 0 0 0 props=Crate
object Door door_b 3 3 3 props=Door
group 5
blockc 0aff10
DESC
printf 'value 1\n' > "$work/bare.txt"
printf 'group 0\n' > "$work/empty_group.txt"
printf 'record ObjectDB Only 1 2 3 4 5\nobject Prop prop 0 0 0 props=Only\n' > "$work/one.txt"

objlist="$here/corpus/object_list"
container="$here/corpus/objres_container"
mkdir -p "$objlist" "$container"
for name in arena empty_group one; do "$tool" --format objlist "$work/$name.txt" "$objlist/$name.objlist"; done
for name in arena bare one; do "$tool" "$work/$name.txt" "$container/$name.objres"; done
mkdir -p "$here/corpus/objres_load"
cp "$container"/*.objres "$here/corpus/objres_load/"
