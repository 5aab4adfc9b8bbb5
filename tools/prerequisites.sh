#!/usr/bin/env bash
# What building tblend needs, and what its test suite uses: looked for on this
# machine and, as root on Debian or Ubuntu, installed with apt-get when missing.
#
#   tools/prerequisites.sh      makes sure that what building needs is here:
#                               cmake, a C++ compiler and make
#
# Where nothing is missing it looks up no package and changes nothing. As root
# with apt-get it runs apt-get update and installs what is missing; as anyone
# else it names the packages and the command that installs them. Status 0
# when everything the build needs is here; otherwise one line that starts
# with "prerequisites: failed:" says why not, and the status is 1.
#
# tests/run_all.sh sources this file for the same look-up and installation
# with what the suite uses ("provide suite"); it sets note_prefix first, so
# that the lines are its own.

note_prefix=${note_prefix:-prerequisites}

note() { echo "$note_prefix: $*" >&2; }

# Ends the script with its one "failed:" line.
fail() {
  note "failed: $*"
  exit 1
}

# True where the command is on the PATH and may be run.
have() {
  local path
  path=$(command -v "$1") && [[ -x $path ]]
}

# True where clang++ links a fuzzer with the sanitizers, as the fuzz target needs.
fuzzer_links() {
  have clang++ || return 1
  local probe status=0
  probe=$(mktemp -d) || return 1
  printf '%s\n' '#include <cstddef>' '#include <cstdint>' \
    'extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }' >"$probe/probe.cpp"
  clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" 2>/dev/null || status=1
  rm -rf "$probe"
  return "$status"
}

# Sets "missing" to the Debian packages of what is not on this machine: with
# "build", of what building the programs needs (CMake's default generator is
# Unix Makefiles, so make); with "suite", also of what the test suite uses.
find_missing() {
  missing=()
  have cmake || missing+=(cmake)
  have c++ || have g++ || missing+=(g++)
  have make || missing+=(make)
  [[ $1 == suite ]] || return 0
  [[ -f /usr/include/gtest/gtest.h || -f /usr/local/include/gtest/gtest.h ]] || missing+=(libgtest-dev)
  have clang++ || missing+=(clang)
  fuzzer_links || missing+=(libclang-rt-dev)
  have strace || missing+=(strace)
  have valgrind || missing+=(valgrind)
}

is_missing() { [[ " ${missing[*]} " == *" $1 "* ]]; }

# Installs the missing packages. A name this distribution does not know is
# passed over with a note, so that the others are still installed.
# Returns 1 after one "failed: installing:" line when apt-get fails.
install_missing() {
  local known=() package status=0
  apt-get update || status=$?
  ((status == 0)) || { note "failed: installing: apt-get update exited with status $status"; return 1; }
  for package in "${missing[@]}"; do
    if apt-cache show "$package" >/dev/null 2>&1; then known+=("$package"); else note "no package $package here"; fi
  done
  ((${#known[@]})) || return 0
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${known[@]}" || status=$?
  ((status == 0)) || { note "failed: installing: apt-get install ${known[*]} exited with status $status"; return 1; }
}

# Looks for what "build" or "suite" needs and installs what is missing where
# it can: as root, with apt-get. Leaves in "missing" what is still missing;
# returns 1 (after its "failed:" line) only when an installation failed.
provide() {
  find_missing "$1"
  ((${#missing[@]})) || return 0
  if [[ $EUID == 0 ]] && have apt-get; then
    note "installing ${missing[*]}"
    install_missing || return 1
    find_missing "$1"
  elif have apt-get; then
    note "missing: ${missing[*]} (not root, so nothing is installed; as root: apt-get update && apt-get install -y ${missing[*]})"
  else
    note "missing: ${missing[*]} (Debian and Ubuntu package names; no apt-get here to install them)"
  fi
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  provide build || exit 1
  ((${#missing[@]} == 0)) || fail "cannot build without ${missing[*]}"
fi
