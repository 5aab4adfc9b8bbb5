#!/usr/bin/env bash
# Benchmarks the eight deliverables against the I/O floor (bench/io_floor.cpp).
#
#   bench/run.sh [BUILD_DIR]        (default: build; configured and built if needed)
#
# 1. Checks that the floor writes the same five files, byte for byte, as each
#    deliverable on the same inputs.
# 2. Times each deliverable against the floor in paired runs, alternating
#    which runs first; prints the median times and the median ratio.
#    BENCH_PAIRS sets the number of pairs (default 41, at least 30).
# 3. Counts the instructions of whole runs with valgrind's callgrind, of an
#    8-step and a 13-step deliverable and of the floor on the same inputs: the
#    fixed cost, the cost per step, and the ratio of the 13-step run to the
#    floor. The runs are made so that the counts are the same from run to run
#    on one machine (see instructions() below); another machine, compiler or C
#    library gives other counts.
# The targets are printed beside the figures; nothing here is a test.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$repo/build}")
pairs=${BENCH_PAIRS:-41}
if ((pairs < 30)); then
  echo "bench: BENCH_PAIRS must be at least 30" >&2
  exit 2
fi

deliverables=(tblend-2015-2041 tblend-2020-2041 tblend-2030-2060 tblend-2045-2071
  tblend-2065-2100 tblend-2079-2100 tblend-1983-2005 tblend-1983-2005-trial)
short_run=tblend-2079-2100 # 8 steps
long_run=tblend-2065-2100  # 13 steps, the same partner set

# Configured every time, so that a build directory made by an older checkout
# learns the targets of this one; an existing directory keeps its settings.
if [[ -f $build/CMakeCache.txt ]]; then
  cmake -S "$repo" -B "$build" >/dev/null
else
  cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target programs tblend-io-floor tblend-bench-pairs >/dev/null
programs=$build/presets
floor=$build/bench/tblend-io-floor
timer=$build/bench/tblend-bench-pairs
make_inputs=$build/tools/tblend-make-inputs

scratch_root=/dev/shm
[[ -d $scratch_root && -w $scratch_root ]] || scratch_root=${TMPDIR:-/tmp}
work=$(mktemp -d "$scratch_root/tblend-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/inputs" "$work/program" "$work/floor"
(cd "$work/inputs" && "$make_inputs")
cp "$work"/inputs/fort.* "$work/program/"
cp "$work"/inputs/fort.* "$work/floor/"

# Runs one program in a directory emptied of outputs; stderr is kept apart.
run_in() {
  local dir=$1
  shift
  rm -f "$dir"/co2_*.bin
  (cd "$dir" && "$@" >/dev/null 2>"$work/stderr") || {
    echo "bench: $* failed in $dir:" >&2
    cat "$work/stderr" >&2
    exit 1
  }
}

declare -A steps
for d in "${deliverables[@]}"; do
  run_in "$work/program" "$programs/$d"
  run_in "$work/floor" "$floor" "$d"
  (cd "$work/program" && ls co2_*.bin) >"$work/names.program"
  (cd "$work/floor" && ls co2_*.bin) >"$work/names.floor"
  if [[ $(wc -l <"$work/names.program") != 5 ]] || ! cmp -s "$work/names.program" "$work/names.floor"; then
    echo "bench: $d and the floor write different files" >&2
    exit 1
  fi
  while read -r f; do
    cmp "$work/program/$f" "$work/floor/$f" >&2 || {
      echo "bench: the floor's $f differs from that of $d" >&2
      exit 1
    }
  done <"$work/names.program"
  steps[$d]=$(($(stat -c %s "$work"/program/co2_SGTMP_*.bin) / 312))
done
echo "Outputs of the floor and of all eight deliverables are identical, byte for byte."
echo

target_time=1.2
worst=0
printf 'Wall time, median of %d pairs (alternating order), scratch on %s\n' "$pairs" "$scratch_root"
printf '%-24s %5s %12s %12s %8s\n' deliverable steps "median [us]" "floor [us]" ratio
for d in "${deliverables[@]}"; do
  medians=$("$timer" "$pairs" "$work/program" "$programs/$d" "$work/floor" "$floor" "$d")
  read -r t_program t_floor ratio <<<"$medians"
  printf '%-24s %5d %12d %12d %8.3f\n' "$d" "${steps[$d]}" "$t_program" "$t_floor" "$ratio"
  worst=$(awk -v a="$ratio" -v b="$worst" 'BEGIN { print (a > b) ? a : b }')
done
verdict() { awk -v v="$1" -v t="$2" 'BEGIN { print (v <= t) ? "met" : "NOT MET" }'; }
printf 'target: every ratio <= %s: %s (worst %s)\n\n' "$target_time" "$(verdict "$worst" "$target_time")" "$worst"

valgrind=$(command -v valgrind) && [[ -x $valgrind ]] || {
  echo "valgrind not found: instruction counts skipped (install valgrind)"
  exit 0
}

# Instructions of a whole run, start-up and exit included. The count moves
# with what the process starts with: its environment, and by a few tens of
# instructions the lengths of the paths of the working directory and of the
# program. Every run is therefore made with an
# empty environment, in a directory whose path always has the same length,
# with a copy of the program placed there and named by a relative path, and
# with no outputs left by an earlier run (creating a file costs other
# instructions than updating one). Each run is counted twice, to show that the
# count is the same.
count_dir=$(mktemp -d /tmp/tblend-count.XXXXXX)
trap 'rm -rf "$work" "$count_dir"' EXIT
cp "$work"/inputs/fort.* "$programs/$short_run" "$programs/$long_run" "$floor" "$count_dir/"
count_once() {
  rm -f "$count_dir"/co2_*.bin
  (cd "$count_dir" && env -i "$valgrind" --tool=callgrind --callgrind-out-file=/dev/null \
    --log-file="$work/callgrind.log" "$@" >/dev/null 2>&1)
  sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/callgrind.log"
}
instructions() {
  local first second
  first=$(count_once "$@")
  second=$(count_once "$@")
  [[ $first == "$second" ]] || echo "bench: $* took $first instructions, then $second" >&2
  echo "$first"
}

i8=$(instructions "./$short_run")
i13=$(instructions "./$long_run")
f8=$(instructions ./tblend-io-floor "$short_run")
f13=$(instructions ./tblend-io-floor "$long_run")
per_step=$(((i13 - i8) / 5))
floor_per_step=$(((f13 - f8) / 5))
ratio13=$(awk -v a="$i13" -v b="$f13" 'BEGIN { printf "%.3f", a / b }')

echo "Instructions of a whole run (valgrind --tool=callgrind)"
printf '%-24s %5s %12s %12s\n' run steps instructions floor
printf '%-24s %5d %12d %12d\n' "$short_run" 8 "$i8" "$f8"
printf '%-24s %5d %12d %12d\n' "$long_run" 13 "$i13" "$f13"
printf 'fixed cost:    %10d   (floor %d)\n' $((i8 - 8 * per_step)) $((f8 - 8 * floor_per_step))
printf 'cost per step: %10d   (floor %d)   target <= 40000: %s\n' "$per_step" "$floor_per_step" \
  "$(verdict "$per_step" 40000)"
printf '13-step run / floor: %s   target <= 3: %s\n' "$ratio13" "$(verdict "$ratio13" 3)"
