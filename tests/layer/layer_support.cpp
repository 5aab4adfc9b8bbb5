/*
 * Gives each layer test its own working directory and a known starting state, runs code in child
 * processes, and supplies the bytes and comparisons the tests use. SetUp enters the directory and
 * TearDown closes the units before leaving it. Payloads start in values_from, become bytes in
 * bytes_of, and are cut and assembled by slice, front and joined. The two mismatch functions turn
 * a child's outcome into a list of differences, empty when there are none.
 */
#include "layer_support.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "blender/diagnostics.h"
#include "blender/unit_table.h"

namespace layer_test {

void record_test_statement(int line) { tblend::record_statement({test_source, line}); }

void layer_fixture::SetUp() {
  char here[4096];
  if (!getcwd(here, sizeof here)) throw std::runtime_error("getcwd failed");
  // Saved before the chdir, since TearDown needs the directory the process came from.
  previous_directory_ = here;
  if (chdir(dir_.path().c_str()) != 0) throw std::runtime_error("chdir failed");
  // A value inherited from the caller's environment could connect these units to other files than
  // the tests prepare.
  for (const char* name : {"FOR064", "FOR065", "FOR066"}) unsetenv(name);
  record_test_statement();
}

void layer_fixture::TearDown() {
  tblend::close_all_units();
  if (chdir(previous_directory_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << previous_directory_;
}

fixture::child_outcome layer_fixture::in_child(const std::function<void()>& body,
                                               fixture::child_options options) const {
  // Overrides whatever directory the caller's options name.
  options.working_directory = dir_.path();
  // Whatever the test process still buffers must not reach the child's output.
  std::fflush(nullptr);
  return fixture::run_in_child(
      [&body] {
        record_test_statement();
        body();
      },
      options);
}

void layer_fixture::open_directory_to_all() const {
  if (chmod(dir_.path().c_str(), 0555) != 0) throw std::runtime_error("chmod failed");
}

fixture::record values_from(std::uint32_t first, int count) {
  fixture::record values;
  // The step changes several bytes at once, so misplaced bytes show: 0x3f800000 is followed by
  // 0x3f810203. Sums wrap at 32 bits.
  for (int i = 0; i < count; ++i) values.push_back(first + static_cast<std::uint32_t>(i) * 0x00010203u);
  return values;
}

fixture::bytes bytes_of(const fixture::record& values) { return fixture::payload_of(values); }

fixture::bytes front(const fixture::bytes& data, std::size_t size) { return slice(data, 0, size); }

fixture::bytes slice(const fixture::bytes& data, std::size_t from, std::size_t to) {
  // The end is exclusive, and a range beyond the data throws, so a wrong size in a test table is
  // not silently shortened.
  if (from > to || to > data.size()) throw std::out_of_range("slice beyond the bytes");
  return fixture::bytes(data.begin() + static_cast<std::ptrdiff_t>(from),
                        data.begin() + static_cast<std::ptrdiff_t>(to));
}

fixture::bytes zeros(std::size_t size) { return fixture::bytes(size, 0); }

fixture::bytes joined(std::initializer_list<fixture::bytes> pieces) {
  fixture::bytes out;
  for (const fixture::bytes& piece : pieces) fixture::append(out, piece);
  return out;
}

fixture::bytes count_word(std::uint32_t word) {
  // Lowest byte first on any host: 156 becomes 9c 00 00 00.
  return {static_cast<unsigned char>(word), static_cast<unsigned char>(word >> 8),
          static_cast<unsigned char>(word >> 16), static_cast<unsigned char>(word >> 24)};
}

std::string fatal_mismatch(const fixture::child_outcome& outcome, const std::string& expected_stderr) {
  std::string problems;
  // Problems are collected, not returned at the first, so one failure shows status and both
  // streams.
  if (!outcome.exited || outcome.status != 127) problems += "ended with " + fixture::how_it_ended(outcome) + ", not 127\n";
  if (!outcome.out.empty()) problems += "standard output not empty: " + outcome.out + "\n";
  if (outcome.err != expected_stderr)
    problems += "standard error: " + fixture::first_difference(expected_stderr, outcome.err) + "\n";
  return problems;
}

std::string clean_mismatch(const fixture::child_outcome& outcome, const std::string& expected_stdout) {
  std::string problems;
  if (!outcome.exited || outcome.status != 0) problems += "ended with " + fixture::how_it_ended(outcome) + ", not 0\n";
  if (!outcome.err.empty()) problems += "standard error not empty: " + outcome.err + "\n";
  if (outcome.out != expected_stdout)
    problems += "standard output: " + fixture::first_difference(expected_stdout, outcome.out) + "\n";
  return problems;
}

void put_file(const std::string& path, const fixture::bytes& content) {
  if (!content.empty()) return fixture::write_file(path, content);
  // An empty vector has no data pointer to hand to fwrite.
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || std::fclose(f) != 0) throw std::runtime_error("cannot create " + path);
}

bool exists(const std::string& path) {
  struct stat info;
  // lstat does not follow links, so a dangling symbolic link counts as existing.
  return lstat(path.c_str(), &info) == 0;
}

std::string hex(const fixture::bytes& data) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : data) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

} // namespace layer_test
