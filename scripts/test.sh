#!/usr/bin/env bash
# Installs what is missing, then builds everything and runs the whole test suite:
# release (with the benchmarks built), AddressSanitizer + UndefinedBehaviorSanitizer,
# ThreadSanitizer, and a short run of every fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

jobs=$(nproc)
summary=$(mktemp)
trap 'rm -f "$summary"' EXIT
run_preset() {
  local preset=$1
  echo "== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  if [ "$preset" != fuzz ]; then
    echo "== $preset: tests"
    ctest --preset "$preset" -j "$jobs" | tee -a "$summary"
  fi
}

presets=${QUORVA_PRESETS:-"release asan tsan fuzz"}
for preset in $presets; do
  run_preset "$preset"
  if [ "$preset" = fuzz ]; then bash scripts/fuzz.sh build/fuzz 20000 | tee -a "$summary"; fi
done

# One closing line over every preset: tests (and fuzz targets) passed and failed.
awk '/tests passed, [0-9]+ tests failed out of/ { failed += $4; total += $NF }
     /^fuzz targets run:/ { total += $NF }
     END { printf "tests: %d passed, %d failed\n", total - failed, failed }' "$summary"
