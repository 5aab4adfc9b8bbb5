// The fatal diagnostic as a whole: which statement and names it prints, and
// that the process ends at once, losing what its streams still hold.
#include <cerrno>
#include <sys/stat.h>

#include "blender/diagnostics.h"
#include "blender/direct_write.h"
#include "blender/framed_read.h"
#include "blender/unit_table.h"
#include "layer_support.h"

namespace layer_test {
namespace {

using fixture::bytes;

// 39 values of four bytes make 156 bytes, exactly one record as the children below read or write
// it.
const bytes values = bytes_of(values_from(0x3f800000u, 39));
constexpr const char* end_of_file = "attempt to read past end of file";

class diagnostics_test : public layer_fixture {};

TEST_F(diagnostics_test, the_location_is_that_of_the_failing_statement) {
  put_file(file("fort.65"), fixture::framed(values));
  const auto outcome = in_child([] {
    bytes list(156);
    tblend::record_statement({"tblend-2030-2060", 262});
    tblend::read_framed_record(65, 39, list.data());
    tblend::record_statement({"tblend-2030-2060", 263});
    tblend::read_framed_record(65, 39, list.data());
  });
  EXPECT_EQ("", fatal_mismatch(outcome, layer_error_head(217, "unformatted read", 65, end_of_file) +
                                            connected_file_line("fort.65", sequential_access, 2) +
                                            location("tblend-2030-2060", 263)));
}

// In the second case the string_view covers 17 of the 24 characters of its text: 12 for the
// directory part and 5 for x.bin. GARBAGE in the diagnostic would mean that the name was read past
// the end of the view.
TEST_F(diagnostics_test, names_are_printed_whole_and_no_further) {
  const struct {
    const char* name;
    std::function<void()> body;
    fixture::child_options options;
    std::string expected; // the diagnostic less its location line
  } cases[] = {
      {"a given name with directories and blanks",
       [] { tblend::open_direct_unit(73, "no such dir/co2 DATA .bin", 6084); },
       {},
       host_error_lines(ENOENT, "OPEN", 73) + given_name_line("no such dir/co2 DATA .bin")},
      {"a given name that is the front of a longer text",
       [] { tblend::open_direct_unit(73, std::string_view("no such dir/x.binGARBAGE", 17), 6084); },
       {},
       host_error_lines(ENOENT, "OPEN", 73) + given_name_line("no such dir/x.bin")},
      {"an input path with directories and blanks",
       [] {
         bytes list(156);
         tblend::read_framed_record(66, 39, list.data());
       },
       {.environment = {{"FOR066", "in dir/in put "}}},
       layer_error_head(217, "unformatted read", 66, end_of_file) +
           connected_file_line("in dir/in put ", sequential_access, 1)},
  };
  ASSERT_EQ(mkdir(file("in dir").c_str(), 0755), 0);
  // The file is empty, so the first read of unit 66 fails at record 1 with error 217. "no such
  // dir" is left unmade, which gives the two opens their ENOENT.
  put_file(file("in dir/in put "), {});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ("", fatal_mismatch(in_child(c.body, c.options), c.expected + location()));
  }
}

TEST_F(diagnostics_test, the_end_runs_no_exit_handler_and_flushes_nothing) {
  const auto outcome = in_child([] {
    tblend::install_exit_closing();
    tblend::open_direct_unit(71, "co2_SGTMP_x.bin", 156);
    // These 156 bytes stay in the stream's buffer. An ending that ran the exit handlers or flushed
    // the streams would put them into the file, and its size would be 156 instead of 0.
    tblend::write_direct_record(71, 1, values.data(), 39);
    bytes list(156);
    tblend::read_framed_record(66, 39, list.data());
  });
  EXPECT_EQ("", fatal_mismatch(outcome, layer_error_head(209, "unformatted read", 66,
                                                         "'OLD' specified for file which does not exist") +
                                            location()));
  EXPECT_EQ(fixture::read_file(file("co2_SGTMP_x.bin")).size(), 0u) << "the buffered record must be lost";
}

TEST_F(diagnostics_test, a_closed_standard_error_changes_neither_status_nor_files) {
  // Started with descriptor 2 closed, the process must not let a file take
  // it: the diagnostic would then be written into that file.
  const auto outcome = in_child(
      [] {
        // An open takes the lowest free descriptor, which would be 2 here if nothing else held it.
        // The child writes no record, so any byte found in the output must come from the
        // diagnostic.
        tblend::open_direct_unit(71, "co2_SGTMP_x.bin", 156);
        bytes list(156);
        tblend::read_framed_record(66, 39, list.data());
      },
      {.close_stderr = true});
  EXPECT_EQ("", fatal_mismatch(outcome, ""));
  EXPECT_EQ(fixture::read_file(file("co2_SGTMP_x.bin")).size(), 0u) << "the diagnostic went into the output";
}

} // namespace
} // namespace layer_test
