#!/usr/bin/env bash
# The main job: installs what is missing, builds everything in the release preset (the VST3
# bundle, the plug-in library, the standalone program and the tools), then renders the
# single-coil audition recording through a factory preset and prints where the WAV went.
# Usage: scripts/main-job.sh [preset key] [output wav]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"

key=${1:-"factory:SC/crispy.norvepreset"}
output=${2:-out/main-job/single-coil-crispy.wav}
mkdir -p "$(dirname "$output")"
./build/release/quorva-amp-pro-standalone render "$key" \
  verification/audition/single-coil-plucks-strum-chord.wav "$output"
echo "VST3 bundle: $(ls -d build/release/*.vst3 2>/dev/null | head -n 1)"
echo "rendered: $(realpath "$output")"
