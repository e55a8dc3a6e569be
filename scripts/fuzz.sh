#!/usr/bin/env bash
# Runs every fuzz target in a build folder for a bounded number of inputs, starting from
# its seed corpus under fuzz/corpus/<target> when there is one.
# Usage: scripts/fuzz.sh [build folder] [runs per target]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build/fuzz}
runs=${2:-20000}
shopt -s nullglob
count=0
for target in "$dir"/*_fuzz; do
  name=$(basename "$target")
  work=$(mktemp -d)
  seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
  echo "== fuzz $name ($runs runs)"
  "$target" -runs="$runs" -max_total_time=60 -rss_limit_mb=4096 "$work" "${seeds[@]}" >"$work.log" 2>&1 || {
    tail -40 "$work.log"; echo "fuzz target $name failed"; exit 1; }
  rm -rf "$work" "$work.log"
  count=$((count + 1))
done
echo "fuzz targets run: $count"
