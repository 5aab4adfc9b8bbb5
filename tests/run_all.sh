#!/usr/bin/env bash
# The whole suite on a fresh machine, in one command:
#
#   tests/run_all.sh [CTEST_ARGUMENTS...]     (e.g. -LE fuzz to leave out the fuzzing)
#
# 1. Looks for what the suite uses (tools/prerequisites.sh): cmake, a C++
#    compiler, make, GoogleTest, clang with its runtime libraries, strace and
#    valgrind. As root on Debian or Ubuntu it installs what is missing
#    (apt-get update first, and only when something is missing); otherwise it
#    names the packages to install.
# 2. Builds the programs and the tests twice, plainly and under AddressSanitizer
#    with UndefinedBehaviorSanitizer, and runs the whole suite on both builds.
#
# Without clang and its runtime the fuzz tests are left out, without strace the
# write calls are not counted, and without valgrind bench/run.sh counts no
# instructions; each says so in one line. Without GoogleTest the suite cannot
# run: the script builds the programs, runs one on generated inputs, and fails.
# Status 0 means that GoogleTest was there and every test that could run
# passed; the last line names any part left out. Every failure ends the output
# with one "run_all: failed:" line that names the step: installing,
# configuring, building or testing.
set -uo pipefail # no -e: each step is checked where it runs, so that a failure names it
cd "$(dirname "$0")/.." || exit 1
note_prefix=run_all
source tools/prerequisites.sh
jobs=$(nproc)

# Runs one step of the script; a failure ends the script with a line naming it.
step() {
  local what=$1 status=0
  shift
  "$@" || status=$?
  ((status == 0)) || fail "$what (status $status)"
}

# The README's first command: the programs and the input generator, and one
# program run on generated inputs in a scratch directory.
run_one_program() {
  local build=$PWD/build scratch status=0
  step "configuring build" cmake -S . -B build
  step "building the programs in build" cmake --build build -j "$jobs" --target programs
  scratch=$(mktemp -d) || fail "testing: no scratch directory for a run of tblend-2030-2060"
  (cd "$scratch" && "$build/tools/tblend-make-inputs" && "$build/presets/tblend-2030-2060") || status=$?
  ls -l "$scratch"
  rm -rf "$scratch"
  ((status == 0)) || fail "testing: tblend-2030-2060 on generated inputs (status $status)"
}

provide suite || exit 1
if is_missing cmake || is_missing g++ || is_missing make; then
  fail "installing: nothing can be built without cmake, a C++ compiler and make"
fi
if is_missing libgtest-dev; then
  run_one_program
  fail "testing: the suite was not run: GoogleTest is missing (install libgtest-dev)"
fi
left_out=()
if is_missing clang || is_missing libclang-rt-dev; then
  note "without clang and its runtime libraries the fuzz tests are left out (install clang libclang-rt-dev)"
  left_out+=("the fuzz tests")
fi
if is_missing strace; then
  note "without strace the write calls are not counted (install strace)"
  left_out+=("the counts of write calls")
fi
if is_missing valgrind; then
  note "without valgrind bench/run.sh counts no instructions (install valgrind)"
fi

ctest_arguments=("$@")

# The bounded fuzzing session prints nothing for a minute; say so before it.
announce_fuzzing() {
  ctest --test-dir "$1" -N "${ctest_arguments[@]}" 2>/dev/null | grep -q ': fuzz_bounded$' || return 0
  note "testing $1: about a minute, most of it fuzz_bounded, which fuzzes for 60 s and prints nothing until it ends"
}

# Configures, builds and tests one build directory. A failing test is recorded
# and the script goes on, so that one run shows the failures of both builds.
failed=()
run_suite() {
  local dir=$1
  shift
  step "configuring $dir" cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DTBLEND_TESTS=ON "$@"
  step "building $dir" cmake --build "$dir" -j "$jobs"
  announce_fuzzing "$dir"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure "${ctest_arguments[@]}" || failed+=("$dir")
}
run_suite build -DTBLEND_SANITIZE=OFF
run_suite build-sanitize -DTBLEND_SANITIZE=ON

((${#failed[@]} == 0)) || fail "testing: tests failed in ${failed[*]}"
passed="the whole suite"
(($# == 0)) || passed="the tests that ctest $* selects"
if ((${#left_out[@]})); then
  passed+=" (left out: $(IFS=';' && echo "${left_out[*]}" | sed 's/;/; /g'))"
fi
note "passed: $passed, in build and build-sanitize"
