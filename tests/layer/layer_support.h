// What the tests of the record-file layer share: a working directory of each
// test's own, children that run a failing operation, and the exact lines of
// a fatal diagnostic.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "support/child_process.h"
#include "support/expected_diagnostic.h"
#include "support/fixture_writer.h"

namespace layer_test {

// The statement every test operation runs under, unless a test records its own.
inline constexpr std::string_view test_source = "tblend-layer-test";
inline constexpr int test_line = 4711;

// Records the test statement; the layer keeps the view, so the text is a literal.
void record_test_statement(int line = test_line);

// Each test runs in a fresh scratch directory as its working directory, with
// no input path variable set. Connections made in the test process are
// flushed, closed and forgotten when the test ends.
class layer_fixture : public testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  std::string file(const std::string& name) const { return dir_.file(name); }
  const std::string& directory() const { return dir_.path(); }

  // Runs body in a child process in the scratch directory, under the test
  // statement. A body that returns ends the child with status 0.
  fixture::child_outcome in_child(const std::function<void()>& body, fixture::child_options options = {}) const;

  // Lets an unprivileged child reach and read the scratch directory, without
  // letting it create anything there: mode 0555 refuses creation to the
  // directory's owner too.
  void open_directory_to_all() const;

private:
  fixture::scratch_directory dir_;
  std::string previous_directory_;
};

// Distinct bit patterns for count values, the first one being first.
fixture::record values_from(std::uint32_t first, int count);

// The bytes of a list of values, or of the front of a list.
fixture::bytes bytes_of(const fixture::record& values);
fixture::bytes front(const fixture::bytes& data, std::size_t size);
fixture::bytes slice(const fixture::bytes& data, std::size_t from, std::size_t to);
fixture::bytes zeros(std::size_t size);
fixture::bytes joined(std::initializer_list<fixture::bytes> pieces);
// A 32-bit little-endian count, as the framing writes it.
fixture::bytes count_word(std::uint32_t word);

// The lines of a fatal diagnostic.
using expected::connected_file_line;
using expected::direct_access;
using expected::given_name_line;
using expected::host_error_lines;
using expected::layer_error_head;
using expected::sequential_access;

// The location line of the test statement, or of the statement a test records.
inline std::string location(std::string_view source = test_source, int line = test_line) {
  return expected::location_line(source, line);
}

// Empty when the child ended with status 127, nothing on standard output and
// exactly expected_stderr on standard error; otherwise what went wrong,
// naming the first line that differs.
std::string fatal_mismatch(const fixture::child_outcome& outcome, const std::string& expected_stderr);

// Empty when the child ended with status 0 and printed expected_stdout and
// nothing on standard error; otherwise what it did instead.
std::string clean_mismatch(const fixture::child_outcome& outcome, const std::string& expected_stdout);

// Writes a file of exactly these bytes, an empty one included.
void put_file(const std::string& path, const fixture::bytes& content);

// Whether anything exists at the path.
bool exists(const std::string& path);
// The bytes in hexadecimal, for comparisons whose failure should show them.
std::string hex(const fixture::bytes& data);

} // namespace layer_test
