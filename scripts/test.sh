#!/usr/bin/env bash
# Installs what is missing, then builds in each preset and runs its tests:
#   release  what ships and what measures it: deliverables, tools and benchmarks (no tests)
#   asan     AddressSanitizer + UndefinedBehaviorSanitizer: everything and the whole suite,
#            every fuzz target among it (its seeds and a fixed set of edits of them)
#   tsan     ThreadSanitizer: only the tests with threads (threaded_tests in CMakeLists.txt)
# The suite is built and run once, under the sanitizers: an optimised copy beside it cost a
# quarter of the whole command's CPU time, and runs the same tests. Coverage-guided fuzzing
# (the fuzz preset, libFuzzer under clang) is a long run kept out of this one, as the soaks
# are: QUORVA_PRESETS="fuzz" adds it.
# The sanitizer builds compile at -O1 with line tables only (-g1): half the compile time of
# -O2 -g, and reports still name lines.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

jobs=$(nproc)
summary=$(mktemp)
cpu_file=$(mktemp)
xvfb_pid=
cleanup() {
  rm -f "$summary" "$cpu_file"
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

# The window tests need an X server: a private Xvfb on the first free display, stopped by
# its own process id when the run ends, named to the tests in QUORVA_TEST_DISPLAY (only the
# window tests use it; see tests/support/x_display.hpp). -noreset: the server must not
# reset (refusing connections meanwhile) each time the last test client disconnects.
start_xvfb() {
  local n
  for n in $(seq 90 190); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
      Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp -noreset >/dev/null 2>&1 &
      xvfb_pid=$!
      for _ in $(seq 50); do
        [ -e "/tmp/.X11-unix/X$n" ] && break
        sleep 0.1
      done
      if kill -0 "$xvfb_pid" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ]; then
        export QUORVA_TEST_DISPLAY=":$n"
        return
      fi
      xvfb_pid=
    fi
  done
  echo "no free display for Xvfb: the window tests will skip"
}
start_xvfb
# llvmpipe renders the GL tests; one rendering thread keeps them cheap and repeatable.
export LP_NUM_THREADS=1
# The CPU time (user + system) of every command this script has waited for, in minutes, in
# $cpu: the figure the CI budget counts. `times` must run in this shell itself (in a command
# substitution it would count only that subshell's children), hence the file.
cpu=0
cpu_now() {
  times >"$cpu_file"
  cpu=$(awk 'NR == 2 { split($1, u, "m"); split($2, s, "m"); printf "%.1f", (u[1] * 60 + u[2] + s[1] * 60 + s[2]) / 60 }' "$cpu_file")
}
# Prints what the step since the last call cost.
report_cpu() {
  local before=$cpu
  cpu_now
  echo "== $1: $(awk -v a="$before" -v b="$cpu" 'BEGIN { printf "%.1f", b - a }') CPU-minutes"
}
run_preset() {
  local preset=$1
  echo "== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  if [ "$preset" = fuzz ]; then
    cmake --build --preset "$preset" -j "$jobs" --target fuzz_targets
  else
    cmake --build --preset "$preset" -j "$jobs"
  fi
  report_cpu "$preset build"
  if [ "$preset" = fuzz ]; then
    bash scripts/fuzz.sh build/fuzz 20000 | tee -a "$summary"
    report_cpu "fuzz run"
  elif [ "$preset" != release ]; then
    echo "== $preset: tests"
    ctest --preset "$preset" -j "$jobs" | tee -a "$summary"
    report_cpu "$preset tests"
  fi
}

report_cpu "set-up"
presets=${QUORVA_PRESETS:-"release asan tsan"}
for preset in $presets; do
  run_preset "$preset"
done
echo "== all presets: $cpu CPU-minutes"

# One closing line over every preset: tests (and fuzz targets) passed and failed.
awk '/tests passed, [0-9]+ tests failed out of/ { failed += $4; total += $NF }
     /^fuzz targets run:/ { total += $NF }
     END { printf "tests: %d passed, %d failed\n", total - failed, failed }' "$summary"
