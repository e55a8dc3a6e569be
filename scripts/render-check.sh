#!/usr/bin/env bash
# Renders every factory preset (and the defaults) through both audition recordings with the
# standalone program's render command, into a folder; with a reference folder, compares each
# WAV byte for byte against the one rendered there. A refactor that must not change the sound
# makes the reference from the tree before it and compares after.
# Usage: scripts/render-check.sh <standalone program> <output folder> [reference folder]
set -euo pipefail
cd "$(dirname "$0")/.."
program=$1
out=$2
reference=${3:-}
mkdir -p "$out"

keys=("init")
while IFS= read -r path; do keys+=("factory:$path"); done < <(
  sed -n '/FACTORY_PATHS = {/,/};/p' src/presets/factory.hpp | grep -o '"[^"]*\.norvepreset"' | tr -d '"')

# The same recordings relabelled at 44.1 and 96 kHz (the samples kept, the header's rate
# changed), so the rate-dependent parts of every block are compared too.
inputs=(verification/audition/*.wav)
for input in verification/audition/*.wav; do
  for rate in 44100 96000; do
    relabelled="$out/input-$rate-$(basename "$input")"
    python3 - "$input" "$relabelled" "$rate" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
assert data[12:16] == b"fmt ", "the recordings start with their format chunk"
channels, rate = struct.unpack_from("<HI", data, 22)
block = struct.unpack_from("<H", data, 32)[0]
new_rate = int(sys.argv[3])
struct.pack_into("<II", data, 24, new_rate, new_rate * block)
open(sys.argv[2], "wb").write(data)
PY
    inputs+=("$relabelled")
  done
done

differ=0
count=0
for input in "${inputs[@]}"; do
  for key in "${keys[@]}"; do
    name="$(basename "$input" .wav)--$(echo "$key" | tr '/: ' '___').wav"
    "$program" render "$key" "$input" "$out/$name" >/dev/null
    count=$((count + 1))
    if [ -n "$reference" ] && ! cmp -s "$out/$name" "$reference/$name"; then
      echo "differs: $name"
      differ=$((differ + 1))
    fi
  done
done
echo "renders: $count, differing from the reference: $([ -n "$reference" ] && echo $differ || echo 'not compared')"
[ "$differ" -eq 0 ]
