#!/usr/bin/env bash
# Runs the long soaks that ctest leaves out (tests named *_soak.cpp), optimised as the release
# build is: the release preset with the tests, in a folder of its own (build/soak), since the
# release build itself carries no tests.
# QUORVA_SOAK_SEEDS sets how many seeds the engine soak runs (default 8).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/soak}
cmake --preset release -B "$build" -DQUORVA_TESTS=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target rt_engine_rt_soak
"$build/rt_engine_rt_soak"
