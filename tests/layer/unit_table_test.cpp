// Connecting units: which path a unit gets, how a file is opened when it
// exists and when it is missing, what a connection records, and the refusals.
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>

#include "blender/direct_write.h"
#include "blender/framed_read.h"
#include "blender/unit_table.h"
#include "layer_support.h"

namespace layer_test {
namespace {

using fixture::bytes;
using tblend::open_status;

// Exercises the table of unit connections against real files: a test puts files and path variables
// in place, connects, reads or opens units, then examines the connection that lookup_unit returns.
// Operations expected to be refused run in a child, because a refusal ends the process, and the
// child's exact standard error is the result. The two lists hold 39 four-byte values each, hence
// the count 39 and the 156-byte buffers in the reads, and their contents differ so that a list
// shows which file it came from.
const bytes first_values = bytes_of(values_from(0x3f800000u, 39));
const bytes other_values = bytes_of(values_from(0xc1000000u, 39));

constexpr const char* missing_old_file = "'OLD' specified for file which does not exist";

// The mask is needed because F_GETFL returns further status flags with the access mode, and
// O_RDONLY, O_WRONLY and O_RDWR are values to compare, not bits to test one by one. The
// connection's stream must still be open.
int access_mode(const tblend::unit_connection& u) { return fcntl(fileno(u.stream), F_GETFL) & O_ACCMODE; }

class unit_table_test : public layer_fixture {};

struct path_case {
  const char* name;
  int unit;
  std::optional<std::string> variable; // the value of FOR%03d, when set
  std::string path;                    // the path the unit must be connected to
};

// Two cases share unit 66, so the test must undo each case before the next. The blank at the end
// of the second path is part of the file name and must survive.
const path_case path_cases[] = {
    {"no variable: the default name", 66, std::nullopt, "fort.66"},
    {"a variable with directories and blanks, taken whole", 66, "in dir/my input ", "in dir/my input "},
    {"a unit below 100 gets a three-digit variable", 7, "seven", "seven"},
    {"a unit above 999 gets all its digits", 1234, "big", "big"},
};

// The width in %03d is a minimum: 7 gives FOR007, 66 gives FOR066 and 1234 gives FOR1234. Sixteen
// characters hold the prefix, the longest 32-bit int and the terminating null.
std::string variable_for(int unit) {
  char name[16];
  std::snprintf(name, sizeof name, "FOR%03d", unit);
  return name;
}

TEST_F(unit_table_test, an_input_is_found_by_its_variable_or_its_default_name) {
  // The second case's path runs through this directory, so it must exist before put_file writes
  // there.
  ASSERT_EQ(mkdir(file("in dir").c_str(), 0755), 0);
  for (const path_case& c : path_cases) {
    SCOPED_TRACE(c.name);
    // The default name holds other values, so the list shows which file was read.
    const std::string default_name = "fort." + std::to_string(c.unit);
    // The order of these two writes matters: when no variable is set both names are fort.66, and
    // the values expected in the list must be the ones written last.
    put_file(file(default_name), fixture::framed(other_values));
    put_file(file(c.path), fixture::framed(first_values));
    if (c.variable) setenv(variable_for(c.unit).c_str(), c.variable->c_str(), 1);
    bytes list(156);
    tblend::read_framed_record(c.unit, 39, list.data());
    const tblend::unit_connection* u = tblend::lookup_unit(c.unit);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->file_name, c.path);
    EXPECT_EQ(hex(first_values), hex(list));
    // Clearing the variable and closing the units lets the next case connect afresh; otherwise
    // unit 66 would still stand connected to the previous case's file. The pointer u must not be
    // used after the close.
    unsetenv(variable_for(c.unit).c_str());
    tblend::close_all_units();
  }
}

// Both reads return the first record, so neither connection moves the other's position in the
// shared file.
TEST_F(unit_table_test, two_variables_naming_one_file_give_two_streams) {
  put_file(file("shared"), fixture::framed(first_values));
  setenv("FOR065", "shared", 1);
  setenv("FOR066", "shared", 1);
  bytes list65(156), list66(156);
  tblend::read_framed_record(65, 39, list65.data());
  tblend::read_framed_record(66, 39, list66.data());
  EXPECT_EQ(hex(first_values), hex(list65));
  EXPECT_EQ(hex(first_values), hex(list66));
  EXPECT_NE(tblend::lookup_unit(65)->stream, tblend::lookup_unit(66)->stream);
}

TEST_F(unit_table_test, a_missing_input_is_created_empty_only_when_allowed) {
  // The mask is set to a known value only around the creation, so the expected mode does not
  // depend on the caller's: 0666 less 027 leaves 0640.
  const mode_t previous_mask = umask(027);
  tblend::connect_unit(65, open_status::create_if_missing);
  umask(previous_mask);
  struct stat info;
  ASSERT_EQ(stat(file("fort.65").c_str(), &info), 0);
  EXPECT_EQ(info.st_size, 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u) << "the host's default permissions less the creation mask";
  const tblend::unit_connection* u = tblend::lookup_unit(65);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->access, tblend::access_kind::sequential);
  EXPECT_EQ(access_mode(*u), O_RDWR);
  EXPECT_EQ(u->record_length, 0);
  EXPECT_EQ(u->next_record, 1);
  EXPECT_EQ(u->record_count, 0);
  EXPECT_FALSE(u->is_pipe);

  // The first read of an input created this way meets its end.
  const auto read_created = in_child([] {
    tblend::connect_unit(64, open_status::create_if_missing);
    bytes list(156);
    tblend::read_framed_record(64, 39, list.data());
  });
  EXPECT_EQ("", fatal_mismatch(read_created,
                               layer_error_head(217, "unformatted read", 64, "attempt to read past end of file") +
                                   connected_file_line("fort.64", sequential_access, 1) + location()));
  EXPECT_TRUE(exists(file("fort.64")));
}

struct refused_connection {
  const char* name;
  std::optional<std::string> for066; // FOR066, when set
  bool explicit_connection;          // connect_unit with create_if_missing, else a first read
  std::string expected;              // the diagnostic less its location line
};

// The same empty variable gives two diagnostics: a first read reports the missing old file, while
// an explicit connection, which may create, reports the host's ENOENT.
const refused_connection refused_connections[] = {
    {"a missing input at its first read", std::nullopt, false,
     layer_error_head(209, "unformatted read", 66, missing_old_file)},
    {"an empty variable at the first read", "", false, layer_error_head(209, "unformatted read", 66, missing_old_file)},
    {"an empty variable at an explicit connection", "", true, host_error_lines(ENOENT, "OPEN", 66)},
    {"a path through a missing directory, explicitly", "no dir/fort.66", true, host_error_lines(ENOENT, "OPEN", 66)},
};

TEST_F(unit_table_test, a_refused_connection_by_number_has_no_file_line) {
  for (const refused_connection& c : refused_connections) {
    SCOPED_TRACE(c.name);
    fixture::child_options options;
    // The variable goes to the child alone through its options, so nothing has to be unset between
    // cases.
    if (c.for066) options.environment.push_back({"FOR066", *c.for066});
    const bool explicit_connection = c.explicit_connection;
    const auto outcome = in_child(
        [explicit_connection] {
          // In the explicit cases the diagnostic must come from this call. Were it to return, the
          // read below would run and the text would no longer match.
          if (explicit_connection) tblend::connect_unit(66, open_status::create_if_missing);
          bytes list(156);
          tblend::read_framed_record(66, 39, list.data());
        },
        options);
    EXPECT_EQ("", fatal_mismatch(outcome, c.expected + location()));
    // With an empty variable this also shows that the unit does not fall back on its default name.
    // The cases share one directory, so a file left by one would fail the later ones too.
    EXPECT_FALSE(exists(file("fort.66"))) << "a refused connection creates nothing";
  }
}

TEST_F(unit_table_test, an_output_name_held_by_another_unit_is_refused) {
  const auto outcome = in_child(
      [] {
        tblend::connect_unit(66, open_status::create_if_missing);
        tblend::open_direct_unit(71, "out.bin", 156);
      },
      {.environment = {{"FOR066", "out.bin"}}});
  EXPECT_EQ("", fatal_mismatch(outcome, layer_error_head(207, "OPEN", 71, "file is already connected to another unit") +
                                            given_name_line("out.bin") + location()));
}

// Unit 66 holds ./out.bin and unit 71 then opens out.bin: one file, but different text, so it is
// accepted. Unit 65 connects to late.bin although unit 72 already holds that very name, because
// connecting an input makes no comparison. All this runs in the test process, where a refusal
// would end the whole run.
TEST_F(unit_table_test, only_an_output_opening_compares_names_and_only_their_text) {
  setenv("FOR066", "./out.bin", 1);
  setenv("FOR065", "late.bin", 1);
  tblend::connect_unit(66, open_status::create_if_missing);
  tblend::open_direct_unit(71, "out.bin", 156);
  tblend::open_direct_unit(72, "late.bin", 152);
  tblend::connect_unit(65, open_status::create_if_missing);
  ASSERT_NE(tblend::lookup_unit(66), nullptr);
  ASSERT_NE(tblend::lookup_unit(71), nullptr);
  ASSERT_NE(tblend::lookup_unit(65), nullptr);
  EXPECT_EQ(tblend::lookup_unit(65)->file_name, "late.bin");
}

TEST_F(unit_table_test, connections_stand_newest_first) {
  for (int unit : {66, 65, 64}) tblend::connect_unit(unit, open_status::create_if_missing);
  for (int unit = 71; unit <= 75; ++unit) tblend::open_direct_unit(unit, "out" + std::to_string(unit), 156);
  std::vector<int> order;
  // The walk starts at unit 75, the last one connected, and follows next to the end, so the
  // expected list is the exact reverse of the order of connection.
  for (const tblend::unit_connection* u = tblend::lookup_unit(75); u; u = u->next) order.push_back(u->unit);
  EXPECT_EQ(order, (std::vector<int>{75, 74, 73, 72, 71, 64, 65, 66}));
}

// The 1000 bytes hold six records of 156, or 936 bytes, and 64 bytes over; the remainder is not
// counted, yet must still be there after closing.
TEST_F(unit_table_test, an_existing_output_is_counted_in_whole_records_and_kept) {
  bytes old(1000);
  for (std::size_t i = 0; i < old.size(); ++i) old[i] = static_cast<unsigned char>(i * 7 + 1);
  put_file(file("co2_SGTMP_x.bin"), old);
  tblend::open_direct_unit(71, "co2_SGTMP_x.bin", 156);
  const tblend::unit_connection* u = tblend::lookup_unit(71);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->access, tblend::access_kind::direct);
  EXPECT_EQ(u->record_length, 156);
  EXPECT_EQ(u->record_count, 6);
  EXPECT_EQ(u->next_record, 1);
  EXPECT_EQ(u->last_transfer, tblend::transfer_direction::none);
  EXPECT_FALSE(u->is_pipe);
  EXPECT_EQ(std::ftell(u->stream), 0);
  EXPECT_EQ(access_mode(*u), O_RDWR);
  // The file is read back only after the close, so that anything the stream had buffered would
  // show in the comparison.
  tblend::close_all_units();
  EXPECT_EQ(hex(old), hex(fixture::read_file(file("co2_SGTMP_x.bin"))));
}

TEST_F(unit_table_test, an_input_that_may_not_be_written_is_connected_for_reading) {
  // Mode 0444 lets the unprivileged child, even as the file's owner, read it only.
  put_file(file("fort.66"), fixture::framed(first_values));
  ASSERT_EQ(chmod(file("fort.66").c_str(), 0444), 0);
  open_directory_to_all();
  for (bool explicit_connection : {false, true}) {
    SCOPED_TRACE(explicit_connection ? "explicit connection" : "first read");
    const auto outcome = in_child(
        [explicit_connection] {
          if (explicit_connection) tblend::connect_unit(66, open_status::create_if_missing);
          bytes list(156);
          tblend::read_framed_record(66, 39, list.data());
          const bool read_only = access_mode(*tblend::lookup_unit(66)) == O_RDONLY;
          // The child's variables are out of the parent's reach, so the access mode and the list
          // travel back as one printed line.
          std::printf("%s %s\n", read_only ? "read-only" : "update", hex(list).c_str());
        },
        {.unprivileged = true});
    EXPECT_EQ("", clean_mismatch(outcome, "read-only " + hex(first_values) + "\n"));
  }
}

struct host_refusal {
  const char* name;
  std::function<void()> operation;
  std::string expected; // the diagnostic less its location line
};

// One directory serves all three cases: fort.66 exists with mode 0, so reading it is refused,
// while the other two names are missing and the directory refuses their creation. Only the
// output's diagnostic carries a line with the given name.
TEST_F(unit_table_test, a_refusal_by_the_host_is_reported_with_its_error) {
  put_file(file("fort.66"), fixture::framed(first_values));
  ASSERT_EQ(chmod(file("fort.66").c_str(), 0), 0);
  open_directory_to_all();
  const host_refusal cases[] = {
      {"an input that may not be read, at its first read",
       [] {
         bytes list(156);
         tblend::read_framed_record(66, 39, list.data());
       },
       host_error_lines(EACCES, "unformatted read", 66)},
      {"a missing input that may not be created", [] { tblend::connect_unit(64, open_status::create_if_missing); },
       host_error_lines(EACCES, "OPEN", 64)},
      {"an output that may not be created", [] { tblend::open_direct_unit(71, "co2_SGTMP_x.bin", 156); },
       host_error_lines(EACCES, "OPEN", 71) + given_name_line("co2_SGTMP_x.bin")},
  };
  for (const host_refusal& c : cases) {
    SCOPED_TRACE(c.name);
    const auto outcome = in_child(c.operation, {.unprivileged = true});
    EXPECT_EQ("", fatal_mismatch(outcome, c.expected + location()));
  }
  // Checked after all the children have ended, since a file created by any of them would remain in
  // the shared directory.
  EXPECT_FALSE(exists(file("fort.64")));
  EXPECT_FALSE(exists(file("co2_SGTMP_x.bin")));
}

} // namespace
} // namespace layer_test
