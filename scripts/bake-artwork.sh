#!/usr/bin/env bash
# Bakes the editor's artwork: renders every view of the committed layout manifests
# (assets/layout/*.json) with the Blender scripts in tools/bake and writes the package the
# build embeds, assets/artwork/package.bin, to be committed with them. Installs Debian's
# Blender when it is missing. The build and the tests never run this.
#
#   bash scripts/bake-artwork.sh [--quality draft|final] [--threads N] [--out PATH]
#
# The bytes depend only on the manifests, the four scripts, the Blender version and the
# thread count (fixed samples and seed), so keep the default of 4 threads for a package
# that is committed. Set QUORVA_BAKE_CPUS (default 2-7) to the processors it may use; it
# runs niced. A final bake took 11 minutes (4 threads) on an 8-core machine shared with
# other builds; --quality draft renders a quick, noisy package for trying changes out.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
quality=final
threads=4
out="$root/assets/artwork/package.bin"
while [ $# -gt 0 ]; do
  case "$1" in
    --quality) quality="$2"; shift 2 ;;
    --threads) threads="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    *) echo "usage: $0 [--quality draft|final] [--threads N] [--out PATH]" >&2; exit 2 ;;
  esac
done

if ! command -v blender > /dev/null; then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends blender
fi

mkdir -p "$(dirname "$out")"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
start=$(date +%s)
if ! nice taskset -c "${QUORVA_BAKE_CPUS:-2-7}" blender --background --factory-startup \
    --python-exit-code 1 --python "$root/tools/bake/bake.py" -- \
    --out "$out.partial" --threads "$threads" --quality "$quality" "$root"/assets/layout/*.json > "$log" 2>&1; then
  tail -n 40 "$log" >&2
  rm -f "$out.partial"
  exit 1
fi
mv "$out.partial" "$out"
grep '^bake.py:' "$log"
echo "baked in $(( $(date +%s) - start )) s: $out ($(stat -c %s "$out") bytes)"
