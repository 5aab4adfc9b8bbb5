// Writing fixed-length records of a direct-access output: the bytes each
// file ends with, the record counts, and the writes that end the run.
#include <cerrno>
#include <cstdio>
#include <optional>
#include <sys/stat.h>

#include "blender/diagnostics.h"
#include "blender/direct_write.h"
#include "blender/unit_table.h"
#include "layer_support.h"

namespace layer_test {
namespace {

using fixture::bytes;

// Each name gives the number of values. A record of 156 bytes takes 39 of them, so v38 leaves 4
// bytes to fill and v40 is 4 bytes too long; 1521 values make the 6084 bytes of a long record. The
// starting values differ, so that records put in the wrong place show.
const bytes v39 = bytes_of(values_from(0x3f800000u, 39));
const bytes w39 = bytes_of(values_from(0x40400000u, 39));
const bytes v38 = bytes_of(values_from(0xc0000000u, 38));
const bytes v40 = bytes_of(values_from(0x3f000000u, 40));
const bytes v1521 = bytes_of(values_from(0x41200000u, 1521));
const bytes w1521 = bytes_of(values_from(0x42200000u, 1521));

// Earlier contents of a file: no byte is zero, so zero fill shows.
bytes old(std::size_t size) {
  bytes out(size);
  // The bytes run from 1 to 251 and start again, so old records of 156 bytes also differ from each
  // other: record 1 starts with 1, record 2 with 157 and record 3 with 62.
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<unsigned char>(i % 251 + 1);
  return out;
}

const std::string output = "co2_OUT_test.bin";

struct write_op {
  // Records count from 1; 0 asks for the record after the last one written, and -1 is refused.
  int record;
  bytes values;
};

void write(int unit, const write_op& op) {
  // The size must be a multiple of 4, as the division would drop the bytes of a part value.
  tblend::write_direct_record(unit, op.record, op.values.data(), static_cast<int>(op.values.size() / 4));
}

struct write_case {
  const char* name;
  // No value means that the open must create the file; an empty value means a file of no bytes
  // that is already there.
  std::optional<bytes> before; // the file before the open, or none
  std::int64_t record_length;
  std::vector<write_op> writes;
  bytes after;
  // next_record is one more than the record written last, while record_count covers the whole
  // file: after rewriting record 2 of 10 they are 3 and 10.
  std::int64_t next_record, record_count;
};

// Record n starts at (n - 1) * record_length. Record 8 after 1000 old bytes starts at 7 * 156 =
// 1092, so 92 zeros fill the gap and the old 64 bytes of part record 7 stay. In the file of 200
// bytes, record 2 replaces the 44 old bytes of the part record instead.
const write_case write_cases[] = {
    {"a record of exactly its length", std::nullopt, 156, {{1, v39}}, v39, 2, 1},
    {"fewer values are followed by zeros", std::nullopt, 156, {{1, v38}}, joined({v38, zeros(4)}), 2, 1},
    {"no values make a record of zeros", std::nullopt, 156, {{1, {}}}, zeros(156), 2, 1},
    {"no values make a long record of zeros", std::nullopt, 6084, {{1, {}}}, zeros(6084), 2, 1},
    {"long records in order", std::nullopt, 6084, {{1, v1521}, {2, w1521}}, joined({v1521, w1521}), 3, 2},
    {"record 5 first into an empty file", bytes{}, 156, {{5, v39}}, joined({zeros(624), v39}), 6, 5},
    {"record 0 is the next record", std::nullopt, 156, {{3, v39}, {0, w39}}, joined({zeros(312), v39, w39}), 5, 4},
    {"record 2 of 10 rewritten",
     old(1560),
     156,
     {{2, v39}},
     joined({front(old(1560), 156), v39, slice(old(1560), 312, 1560)}),
     3,
     10},
    {"record 3 appended to a file of 2", old(312), 156, {{3, v39}}, joined({old(312), v39}), 4, 3},
    {"beyond the end of a file of part records", old(1000), 156, {{8, v39}}, joined({old(1000), zeros(92), v39}), 9, 8},
    {"into the part record at the end of a file", old(200), 156, {{2, v39}}, joined({front(old(200), 156), v39}), 3, 2},
    {"records out of order",
     std::nullopt,
     156,
     {{3, v39}, {1, w39}, {2, v38}},
     joined({w39, v38, zeros(4), v39}),
     3,
     3},
    {"beyond records still held by the stream",
     std::nullopt,
     156,
     {{1, v39}, {4, w39}},
     joined({v39, zeros(312), w39}),
     5,
     4},
};

class direct_write_test : public layer_fixture {};

TEST_F(direct_write_test, each_file_holds_its_records_and_nothing_else_changes) {
  for (const write_case& c : write_cases) {
    SCOPED_TRACE(c.name);
    std::remove(file(output).c_str());
    if (c.before) put_file(file(output), *c.before);
    tblend::open_direct_unit(71, output, c.record_length);
    for (const write_op& op : c.writes) write(71, op);
    const tblend::unit_connection* u = tblend::lookup_unit(71);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->next_record, c.next_record);
    EXPECT_EQ(u->record_count, c.record_count);
    // For records 3, 1 and 2 this is 2 * 156 = 312, although the file is 468 bytes long: the
    // position follows the last write and not the end of the file.
    EXPECT_EQ(std::ftell(u->stream), (c.next_record - 1) * c.record_length) << "the stream stands after the record";
    // Closing flushes the stream; read before that, the file could lack records still in the
    // buffer.
    tblend::close_all_units();
    const bytes actual = fixture::read_file(file(output));
    EXPECT_EQ(c.after.size(), actual.size());
    EXPECT_EQ(hex(c.after), hex(actual));
  }
}

// Makes the unit's stream pass every byte on to the file at once, so that
// the file shows exactly what a failing write had handed on before it failed.
void unbuffered(int unit) { std::setvbuf(tblend::lookup_unit(unit)->stream, nullptr, _IONBF, 0); }

struct failing_write {
  const char* name;
  std::optional<bytes> before; // the output before the child opens it, or none
  std::function<void()> body;
  std::string expected; // the diagnostic less its location line
  bytes after;          // the output once the child has ended
};

constexpr const char* illegal_operation = "illegal operation on direct access file";
constexpr const char* end_of_record = "attempt to read/write past end of record";

// The record number in the diagnostic depends on the refusal. With 242 it is the last record
// written, 0 on a fresh connection; with 219 it is the record being written. The files show that
// the length is checked first: of 40 values for 39 places not even the first 39 arrive.
TEST_F(direct_write_test, a_refused_write_hands_nothing_of_its_record_on) {
  const auto opened = [](int record_length) {
    tblend::open_direct_unit(71, output, record_length);
    // setvbuf must be called before the stream is used for writing, so it directly follows the
    // open.
    unbuffered(71);
  };
  const failing_write cases[] = {
      {"record -1 on a fresh connection", old(1000),
       [&] {
         opened(156);
         write(71, {-1, v39});
       },
       layer_error_head(242, "unformatted write", 71, illegal_operation) +
           connected_file_line(output, direct_access, 0),
       old(1000)},
      {"record -1 after record 2", std::nullopt,
       [&] {
         opened(156);
         write(71, {2, v39});
         write(71, {-1, w39});
       },
       layer_error_head(242, "unformatted write", 71, illegal_operation) +
           connected_file_line(output, direct_access, 2),
       joined({zeros(156), v39})},
      {"40 values into a record of 39",
       std::nullopt,
       [&] {
         opened(156);
         write(71, {1, v40});
       },
       layer_error_head(219, "unformatted write", 71, end_of_record) + connected_file_line(output, direct_access, 1),
       {}},
      {"40 values after a record of 39", std::nullopt,
       [&] {
         opened(156);
         write(71, {1, v39});
         write(71, {2, v40});
       },
       layer_error_head(219, "unformatted write", 71, end_of_record) + connected_file_line(output, direct_access, 2),
       v39},
  };
  for (const failing_write& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(file(output).c_str());
    if (c.before) put_file(file(output), *c.before);
    const auto outcome = in_child(c.body);
    EXPECT_EQ("", fatal_mismatch(outcome, c.expected + location()));
    EXPECT_EQ(hex(c.after), hex(fixture::read_file(file(output))));
  }
}

// An unconnected unit is connected for sequential access by the write itself, to fort.66 or the
// name in FOR066, and is then refused like the unit connected beforehand. So the diagnostic names
// a file, and that file exists, empty, though no record was written.
TEST_F(direct_write_test, a_unit_not_connected_for_direct_access_is_refused) {
  const std::string conflicting = "conflicting specifiers";
  const struct {
    const char* name;
    std::function<void()> body;
    fixture::child_options options;
    std::string path; // the file the unit is connected to, created empty
  } cases[] = {
      {"a sequential unit",
       [] {
         tblend::connect_unit(66, tblend::open_status::create_if_missing);
         write(66, {1, v39});
       },
       {},
       "fort.66"},
      {"an unconnected unit",
       [] {
         write(66, {1, v39});
       },
       {},
       "fort.66"},
      {"an unconnected unit named by its variable",
       [] {
         write(66, {1, v39});
       },
       {.environment = {{"FOR066", "named out"}}},
       "named out"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(file(c.path).c_str());
    const auto outcome = in_child(c.body, c.options);
    EXPECT_EQ("", fatal_mismatch(outcome, layer_error_head(202, "unformatted write", 66, conflicting) +
                                              connected_file_line(c.path, sequential_access, 0) + location()));
    ASSERT_TRUE(exists(file(c.path)));
    EXPECT_EQ(fixture::read_file(file(c.path)).size(), 0u);
  }
}

TEST_F(direct_write_test, an_output_that_may_only_be_read_refuses_its_first_write) {
  // Mode 0444 lets the unprivileged child, even as the file's owner, open it for reading only.
  put_file(file(output), old(312));
  // The mode does not hold back a privileged process, so the child must run without privileges,
  // and it then needs access to the test's directory.
  ASSERT_EQ(chmod(file(output).c_str(), 0444), 0);
  open_directory_to_all();
  const auto outcome = in_child(
      [] {
        // This open has to succeed, for reading only; the expected EBADF belongs to the write and
        // comes with record 1.
        tblend::open_direct_unit(71, output, 156);
        write(71, {1, v39});
      },
      {.unprivileged = true});
  EXPECT_EQ("", fatal_mismatch(outcome, host_error_lines(EBADF, "unformatted write", 71) +
                                            connected_file_line(output, direct_access, 1) + location()));
  EXPECT_EQ(hex(old(312)), hex(fixture::read_file(file(output))));
}

TEST_F(direct_write_test, records_lost_at_the_closing_of_the_units_end_the_run) {
  const auto outcome = in_child([] {
    // /dev/full refuses with ENOSPC the bytes that reach it. The 156 bytes first fit in the
    // stream's buffer, so the write returns and the failure appears when close_all_units flushes
    // them.
    tblend::open_direct_unit(71, "/dev/full", 156);
    // The failure at the closing is reported at this statement, as no other is recorded after it.
    record_test_statement(815);
    write(71, {1, v39});
    tblend::close_all_units();
  });
  EXPECT_EQ("", fatal_mismatch(outcome, host_error_lines(ENOSPC, "unformatted write", 71) +
                                            connected_file_line("/dev/full", direct_access, 1) +
                                            location(test_source, 815)));
}

} // namespace
} // namespace layer_test
