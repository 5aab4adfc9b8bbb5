#!/usr/bin/env bash
# The whole suite on a fresh machine, in one command:
#
#   tests/run_all.sh [CTEST_ARGUMENTS...]     (e.g. -LE fuzz to leave out the fuzzing)
#
# 1. Looks for what the suite uses: cmake, a C++ compiler, GoogleTest, clang
#    with its runtime libraries, strace and valgrind. As root on Debian or
#    Ubuntu it installs what is missing (apt-get update first, and only when
#    something is missing); otherwise it names the packages to install.
# 2. Builds the programs and the tests twice, plainly and under AddressSanitizer
#    with UndefinedBehaviorSanitizer, and runs the whole suite on both builds.
#
# Without clang and its runtime the fuzz tests are left out, without strace the
# write calls are not counted, and without valgrind bench/run.sh counts no
# instructions; each says so in one line. Without GoogleTest the suite cannot
# run: the script builds the programs, runs one on generated inputs, and fails.
# Status 0 means that GoogleTest was there and every test that could run
# passed; the last line names any part left out.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

note() { echo "run_all: $*" >&2; }

# True where the command is on the PATH and may be run.
have() {
  local path
  path=$(command -v "$1") && [[ -x $path ]]
}

# True where clang++ links a fuzzer with the sanitizers, as the fuzz target needs.
fuzzer_links() {
  have clang++ || return 1
  local probe status=0
  probe=$(mktemp -d)
  printf '%s\n' '#include <cstddef>' '#include <cstdint>' \
    'extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }' >"$probe/probe.cpp"
  clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" 2>/dev/null || status=1
  rm -rf "$probe"
  return "$status"
}

# Sets "missing" to the Debian packages of what is not on this machine.
find_missing() {
  missing=()
  have cmake || missing+=(cmake)
  have c++ || have g++ || missing+=(g++)
  [[ -f /usr/include/gtest/gtest.h || -f /usr/local/include/gtest/gtest.h ]] || missing+=(libgtest-dev)
  have clang++ || missing+=(clang)
  fuzzer_links || missing+=(libclang-rt-dev)
  have strace || missing+=(strace)
  have valgrind || missing+=(valgrind)
}

is_missing() { [[ " ${missing[*]} " == *" $1 "* ]]; }

# Installs the missing packages; a name this distribution does not know is
# passed over with a note, so that the others are still installed.
install_missing() {
  apt-get update
  local known=() package
  for package in "${missing[@]}"; do
    if apt-cache show "$package" >/dev/null 2>&1; then known+=("$package"); else note "no package $package here"; fi
  done
  ((${#known[@]} == 0)) || DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${known[@]}"
}

# The README's first command: the programs and the input generator, and one
# program run on generated inputs in a scratch directory.
run_one_program() {
  local build=$PWD/build scratch
  cmake -S . -B build
  cmake --build build -j "$jobs" --target programs
  scratch=$(mktemp -d)
  (cd "$scratch" && "$build/tools/tblend-make-inputs" && "$build/presets/tblend-2030-2060")
  ls -l "$scratch"
  rm -rf "$scratch"
}

find_missing
if ((${#missing[@]})); then
  if [[ $EUID == 0 ]] && have apt-get; then
    note "installing ${missing[*]}"
    install_missing
    find_missing
  else
    reason="not root"
    [[ $EUID != 0 ]] || reason="no apt-get"
    note "missing: ${missing[*]} (cannot install here: $reason; as root: apt-get install ${missing[*]})"
  fi
fi

if is_missing cmake || is_missing g++; then
  note "failed: nothing can be built without cmake and a C++ compiler"
  exit 1
fi
if is_missing libgtest-dev; then
  run_one_program
  note "failed: the suite was not run: GoogleTest is missing (install libgtest-dev)"
  exit 1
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

# Configures, builds and tests one build directory. A failing test is recorded
# and the script goes on, so that one run shows the failures of both builds.
ctest_arguments=("$@")
failed=()
run_suite() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DTBLEND_TESTS=ON "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure "${ctest_arguments[@]}" || failed+=("$dir")
}
run_suite build -DTBLEND_SANITIZE=OFF
run_suite build-sanitize -DTBLEND_SANITIZE=ON

if ((${#failed[@]})); then
  note "failed: tests failed in ${failed[*]}"
  exit 1
fi
passed="the whole suite"
(($# == 0)) || passed="the tests that ctest $* selects"
if ((${#left_out[@]})); then
  passed+=" (left out: $(IFS=';' && echo "${left_out[*]}" | sed 's/;/; /g'))"
fi
note "passed: $passed, in build and build-sanitize"
