#!/usr/bin/env bash
# Runs the long soaks that ctest leaves out (tests named *_soak.cpp), from the release build.
# QUORVA_SOAK_SEEDS sets how many seeds the engine soak runs (default 8).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target rt_engine_rt_soak
"$build/rt_engine_rt_soak"
