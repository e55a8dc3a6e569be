#!/usr/bin/env bash
# The cost of every function compiled for several vector widths (QUORVA_WIDER_VECTORS, and the
# kernels that pick their width themselves), at each width, measured on one machine. A
# processor with AVX-512 runs the widest, so the narrower ones are timed in release builds
# capped with QUORVA_WIDEST_VECTORS (=0: plain x86-64, =2: AVX2; see src/dsp/wider_vectors.hpp)
# beside the full build. The benchmarks that cover the functions run pinned to one core, every
# level in turn and the whole round again (the load of a shared machine drifts: rounds spread
# it over the levels alike), and a table shows each benchmark's median time per level and the
# speed of each level against the one below it (above 1: the wider one is faster). Each
# benchmark program's copy baseline is in the table too: the same plain copy at every level,
# so it shows how steady the runs were.
#
# Not part of the test run: it builds three trees and takes several minutes.
#
# Usage: scripts/vector-levels.sh [core]      (core to pin to, default 0)
# Environment: QUORVA_LEVELS_BUILD  build folder prefix (default build/levels: -plain, -avx2, -avx512)
#              JOBS                 build jobs (default 3)
#              REPETITIONS          benchmark repetitions in each round (default 3)
#              ROUNDS               rounds over every program and level (default 3); the table
#                                   shows the median of all repetitions' times
#              LEVELS               the levels to build and run (default "plain avx2 avx512")
#              NO_BUILD=1           run what is built without configuring or building
set -euo pipefail

core=${1:-0}
root=$(cd "$(dirname "$0")/.." && pwd)
prefix=${QUORVA_LEVELS_BUILD:-$root/build/levels}
jobs=${JOBS:-3}
repetitions=${REPETITIONS:-3}
rounds=${ROUNDS:-3}
read -r -a levels <<<"${LEVELS:-plain avx2 avx512}"

# level -> the compiler flags of its build
declare -A FLAGS=([plain]=-DQUORVA_WIDEST_VECTORS=0 [avx2]=-DQUORVA_WIDEST_VECTORS=2 [avx512]=)

# benchmark program -> the benchmarks of it that cover a wider-vector function, with its baseline
declare -A FILTERS=(
    [vector_levels_bench]='.'
    [convolver_bench]='BM_CopyBaseline|BM_BuiltInResponse48k/64|BM_UserTwoSeconds48k/64|BM_Fft'
    [amp_bench]='.'
    [pedals_bench]='BM_CopyLoop|BM_OneSlot<.*(Green|Orange|Rodent)>'
)
programs=(vector_levels_bench convolver_bench amp_bench pedals_bench)

if [[ ${NO_BUILD:-0} != 1 ]]; then
    for level in "${levels[@]}"; do
        cmake -S "$root" -B "$prefix-$level" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVA_BENCH=ON \
            -DQUORVA_TESTS=OFF -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc \
            "-DCMAKE_CXX_FLAGS=${FLAGS[$level]}" >/dev/null
        cmake --build "$prefix-$level" -j "$jobs" --target "${programs[@]}" >&2
    done
fi

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for round in $(seq "$rounds"); do
    for program in "${programs[@]}"; do
        for level in "${levels[@]}"; do
            echo "round $round: $program at $level" >&2
            taskset -c "$core" "$prefix-$level/$program" --benchmark_filter="${FILTERS[$program]}" \
                --benchmark_repetitions="$repetitions" --benchmark_format=json >"$out/$program.$level.$round.json"
        done
    done
done

python3 - "$out" "${levels[@]}" <<'EOF'
import glob, json, re, statistics, sys

folder, levels = sys.argv[1], sys.argv[2:]
programs = ["vector_levels_bench", "convolver_bench", "amp_bench", "pedals_bench"]
# benchmark name pattern -> the wider-vector functions it covers
COVERS = [
    (r"BM_CopyBaseline|BM_CopyLoop", "(baseline: plain copy)"),
    (r"BM_SlidingDot", "sliding_dot"),
    (r"BM_Fft", "fft kernels"),
    (r"BM_ModelResponse", "irs convolve_into (+ resampling)"),
    (r"BM_BuiltInResponse|BM_UserTwoSeconds", "convolver partition sums (+ fft, sliding_dot)"),
    (r"BM_Amp", "triode_chain shape/clip, Tetrode::differences (+ sliding_dot)"),
    (r"BM_TriodeChain", "triode_chain shape/clip"),
    (r"BM_PowerStage", "Tetrode::differences"),
    (r"Green", "pedals green clip/blend"),
    (r"Orange", "pedals orange feed/bend/rails/clip/blend"),
    (r"Rodent", "pedals rodent clip_rows/blend"),
]

samples = {}  # (program, name) -> {level: ([time per repetition], unit)}
order = []
for program in programs:
    for level in levels:
        for path in sorted(glob.glob(f"{folder}/{program}.{level}.*.json")):
            with open(path) as f:
                data = json.load(f)
            for b in data["benchmarks"]:
                if b.get("run_type") != "iteration":
                    continue
                key = (program, b["run_name"])
                if key not in samples:
                    samples[key] = {}
                    order.append(key)
                samples[key].setdefault(level, ([], b["time_unit"]))[0].append(b["real_time"])
rows = {key: {level: (statistics.median(times), unit) for level, (times, unit) in by_level.items()}
        for key, by_level in samples.items()}

def covers(name):
    return next((what for pattern, what in COVERS if re.search(pattern, name)), "?")

def figure(v):
    return f"{v:.0f}" if v >= 1000 else f"{v:.4g}"

head = f"{'benchmark':<44}" + "".join(f"{l:>12}" for l in levels)
head += "".join(f"{b + '/' + a:>14}" for a, b in zip(levels, levels[1:]))
print(head + "   covers")
for key in order:
    program, name = key
    times = rows[key]
    unit = next(iter(times.values()))[1]
    line = f"{program.removesuffix('_bench') + ' ' + name:<44}"
    line += "".join(f"{figure(times[l][0]):>10}{unit:>2}" if l in times else f"{'-':>12}" for l in levels)
    for lower, upper in zip(levels, levels[1:]):
        if lower in times and upper in times:
            ratio = times[lower][0] / times[upper][0]
            line += f"{ratio:>13.2f}{'!' if ratio < 0.97 else ' '}"
        else:
            line += f"{'-':>14}"
    print(line + "   " + covers(name))
print("times: medians over every round and repetition of the real time per iteration; a ratio is the lower level's time over the upper's"
      " (above 1: the wider clone is faster; ! marks one more than 3 % slower)")
EOF
