#!/usr/bin/env bash
# The main job: installs what is missing and builds everything (the plug-in deliverables,
# the standalone program and the tools) in the release preset.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
echo "built: build/release"
