// Reading length-framed records from a sequential input: what the lists
// receive, where the unit stands afterwards, and how each kind of damage ends
// the run.
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "blender/framed_read.h"
#include "blender/unit_table.h"
#include "layer_support.h"

namespace layer_test {
namespace {

using fixture::bytes;
using fixture::framed;
using fixture::split;

// Top bit of a subrecord's leading count, saying that another subrecord of the same record
// follows. The other 31 bits hold the length: 156 | flag is 0x8000009c, 156 bytes with more to
// come.
constexpr std::uint32_t flag = 0x80000000u;

// Payloads of the sizes a reference set uses, and one value longer or shorter.
const bytes a39 = bytes_of(values_from(0x3f800000u, 39));
// Starts from the same first value as a39, so its first 39 values equal a39. A 39-value read of
// this record must therefore yield a39 and leave 4 bytes of surplus.
const bytes a40 = bytes_of(values_from(0x3f800000u, 40));
const bytes b38 = bytes_of(values_from(0x40100000u, 38));
// Together with b38 and b39 this forms one sequence cut at different lengths, so the shorter
// payloads are prefixes of the longer ones.
const bytes b37 = bytes_of(values_from(0x40100000u, 37));
const bytes b39 = bytes_of(values_from(0x40100000u, 39));
const bytes c39 = bytes_of(values_from(0xbf000000u, 39));
const bytes m1521 = bytes_of(values_from(0x41000000u, 1521));

// A framed record whose leading or trailing count is replaced.
bytes with_leading(bytes record, std::uint32_t word) {
  // Only the four count bytes change, not the payload, so the count can be made to disagree with
  // the data behind it. The record comes by value, leaving the caller's bytes alone, and must hold
  // at least four bytes.
  const bytes w = count_word(word);
  std::copy(w.begin(), w.end(), record.begin());
  return record;
}
bytes with_trailing(bytes record, std::uint32_t word) {
  const bytes w = count_word(word);
  std::copy(w.begin(), w.end(), record.end() - 4);
  return record;
}

// One file and the reads made from it. counts, lists and positions run in parallel and need equal
// lengths, because the test walks counts and indexes the other two with the same k.
struct read_case {
  const char* name;
  bytes file;                  // all of fort.66
  std::vector<int> counts;     // the lists read, in order
  std::vector<bytes> lists;    // what each list must then hold
  std::vector<long> positions; // where the unit must then stand
};

// Positions are byte offsets that include 8 bytes of counts per subrecord. 39 values take 156 + 8
// = 164 bytes; split in three they take 156 + 24 = 180, and the next record ends at 344. In the
// last case the file stops at 162, after the list is full at 160, yet the unit stands at 168,
// since a seek may go beyond the end. The table copies the payloads above when it is initialised,
// so it must stay below them.
const read_case read_cases[] = {
    {"records of exactly their lists' sizes", joined({framed(a39), framed(b38)}), {39, 38}, {a39, b38}, {164, 324}},
    {"a record of a matrix", framed(m1521), {1521}, {m1521}, {6092}},
    {"trailing counts are never looked at",
     joined({with_trailing(framed(a39), 0), with_trailing(framed(b39), 0xffffffffu), framed(c39)}),
     {39, 39, 39},
     {a39, b39, c39},
     {164, 328, 492}},
    {"the surplus of a record is passed over", joined({framed(a40), framed(b38)}), {39, 38}, {a39, b38}, {168, 328}},
    {"the first of three subrecords fills the list",
     joined({split({a40, zeros(8), zeros(12)}), framed(b39)}),
     {39, 39},
     {a39, b39},
     {168 + 16 + 20, 204 + 164}},
    {"a value straddles two subrecords",
     joined({split({front(a39, 78), slice(a39, 78, 156)}), framed(b39)}),
     {39, 39},
     {a39, b39},
     {172, 336}},
    {"a list gathered from three subrecords",
     joined({split({front(a39, 10), slice(a39, 10, 100), slice(a39, 100, 156)}), framed(b39)}),
     {39, 39},
     {a39, b39},
     {180, 344}},
    {"an empty subrecord that says more follow is passed",
     joined({split({front(a39, 40), {}, slice(a39, 40, 156)}), framed(b39)}),
     {39, 39},
     {a39, b39},
     {180, 344}},
    {"empty subrecords before all of the data",
     joined({split({{}, {}, a39}), framed(b39)}),
     {39, 39},
     {a39, b39},
     {180, 344}},
    {"the surplus lies in the last subrecord",
     joined({split({front(a40, 100), slice(a40, 100, 160)}), framed(b39)}),
     {39, 39},
     {a39, b39},
     {176, 340}},
    {"the last record is cut inside its surplus", front(framed(a40), 162), {39}, {a39}, {168}},
};

class framed_read_test : public layer_fixture {};

TEST_F(framed_read_test, fills_each_list_and_stands_at_the_next_record) {
  for (const read_case& c : read_cases) {
    SCOPED_TRACE(c.name);
    // The file must exist before the first read, as no explicit open is made here: reading is what
    // connects unit 66.
    put_file(file("fort.66"), c.file);
    for (std::size_t k = 0; k < c.counts.size(); ++k) {
      // The 0xee filler makes any byte that the read leaves untouched show up in the comparison.
      bytes list(4 * static_cast<std::size_t>(c.counts[k]), 0xee);
      tblend::read_framed_record(66, c.counts[k], list.data());
      const tblend::unit_connection* u = tblend::lookup_unit(66);
      ASSERT_NE(u, nullptr);
      EXPECT_EQ(hex(c.lists[k]), hex(list)) << "list " << k + 1;
      // Record numbers start at 1, so the first read (k = 0) must leave 2. A record split into
      // subrecords still advances the number by one.
      EXPECT_EQ(u->next_record, static_cast<std::int64_t>(k) + 2) << "after read " << k + 1;
      EXPECT_EQ(std::ftell(u->stream), c.positions[k]) << "after read " << k + 1;
    }
    // Without this the next case would go on from the old connection, with its position and record
    // number, instead of starting at record 1 of the new file.
    tblend::close_all_units();
  }
}

// Reads before the last one in counts must succeed, since any fatal error ends the child and the
// diagnostic would then name an earlier record.
struct failing_read {
  const char* name;
  bytes file;
  std::vector<int> counts; // the last read fails
  int error;
  const char* text;
  int record; // the record the diagnostic names
};

// In the table below this text goes with error 217 and the next one with 219: the first when the
// file runs out, the second when a complete record holds too few values.
constexpr const char* end_of_file = "attempt to read past end of file";
constexpr const char* end_of_record = "attempt to read/write past end of record";

// A trailing count may hold any value but must be present when there is no surplus: framed(a39)
// cut at 162 fills the list at byte 160, then lacks two bytes of the count and gives 217. A
// flagged subrecord obliges the reader to go on to the next one even with the list full, so a flag
// on the last also gives 217. Two stray bytes, too few for a leading count, are reported like a
// clean end.
const failing_read failing_reads[] = {
    {"an empty file", {}, {39}, 217, end_of_file, 1},
    {"a clean end before the record", framed(a39), {39, 39}, 217, end_of_file, 2},
    {"stray bytes after the last record", joined({framed(a39), {1, 2}}), {39, 39}, 217, end_of_file, 2},
    {"a record shorter than its list",
     joined({framed(a39), framed(b39), framed(b37)}),
     {39, 39, 38},
     219,
     end_of_record,
     3},
    {"a record without data", framed(bytes{}), {39}, 219, end_of_record, 1},
    {"a cut inside a payload", front(framed(a39), 100), {39}, 217, end_of_file, 1},
    {"a cut inside a trailing count", front(framed(a39), 162), {39}, 217, end_of_file, 1},
    {"a cut inside the payload of a later subrecord",
     front(split({front(a39, 100), slice(a39, 100, 156)}), 120),
     {39},
     217,
     end_of_file,
     1},
    {"a continuation flag on the last subrecord, list filled",
     with_leading(framed(a39), 156 | flag),
     {39},
     217,
     end_of_file,
     1},
    {"a continuation flag on the last subrecord, list not filled",
     with_leading(framed(front(a39, 80)), 80 | flag),
     {39},
     217,
     end_of_file,
     1},
    {"a split record too short as a whole",
     split({front(a39, 100), slice(a39, 100, 152)}),
     {39},
     219,
     end_of_record,
     1},
    {"a split record too short as a whole, with an empty continued subrecord",
     split({front(a39, 40), {}, slice(a39, 40, 152)}),
     {39},
     219,
     end_of_record,
     1},
    {"the read after a record cut inside its surplus", front(framed(a40), 162), {39, 39}, 217, end_of_file, 2},
};

TEST_F(framed_read_test, each_damage_ends_the_run_naming_the_record) {
  for (const failing_read& c : failing_reads) {
    SCOPED_TRACE(c.name);
    put_file(file("fort.66"), c.file);
    // The failure ends the process, so the reads run in a child whose status and output can be
    // examined.
    const auto outcome = in_child([&c] {
      bytes list(4 * 1521);
      for (int count : c.counts) tblend::read_framed_record(66, count, list.data());
    });
    // fatal_mismatch returns an empty string when everything agrees, so a failing comparison
    // prints the differences themselves.
    EXPECT_EQ("",
              fatal_mismatch(outcome, layer_error_head(c.error, "unformatted read", 66, c.text) +
                                          connected_file_line("fort.66", sequential_access, c.record) + location()));
  }
}

// A FIFO at fort.66 holding the given bytes, kept open for writing by the
// returned descriptor so that the reader never meets its end.
int fifo_holding(const std::string& path, const bytes& content) {
  if (mkfifo(path.c_str(), 0600) != 0) return -1;
  // On Linux, opening a FIFO for both reading and writing does not wait for another party, where
  // O_WRONLY would block until a reader came.
  const int fd = open(path.c_str(), O_RDWR);
  // Nobody is reading yet, so the content has to fit in the pipe's buffer or the write would
  // block. The largest used here is 164 + 168 = 332 bytes.
  if (fd >= 0 && write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size())) return -1;
  return fd;
}

// Records that match their lists need only reads, never a seek, which is why they work on a pipe.
TEST_F(framed_read_test, a_fifo_gives_records_of_exactly_their_lists_sizes) {
  const int fd = fifo_holding(file("fort.66"), joined({framed(a39), framed(b38)}));
  ASSERT_GE(fd, 0);
  bytes first(156), second(152);
  tblend::read_framed_record(66, 39, first.data());
  tblend::read_framed_record(66, 38, second.data());
  EXPECT_EQ(hex(a39), hex(first));
  EXPECT_EQ(hex(b38), hex(second));
  const tblend::unit_connection* u = tblend::lookup_unit(66);
  ASSERT_NE(u, nullptr);
  EXPECT_TRUE(u->is_pipe);
  EXPECT_EQ(u->next_record, 2) << "a pipe counts every read as its first record";
  close(fd);
}

// The first read succeeds and the second fails, but the diagnostic names record 1. With a40 the 4
// surplus bytes call for a seek, which a pipe refuses with ESPIPE; with b38 the 152 bytes fall
// short of 156, and that error is the one reported.
TEST_F(framed_read_test, a_fifo_fails_as_a_pipe_does_at_its_first_record) {
  const struct {
    const char* name;
    bytes content; // the second record read fails
    std::string expected;
  } cases[] = {
      {"a surplus that cannot be passed over by a seek", joined({framed(b39), framed(a40)}),
       host_error_lines(ESPIPE, "unformatted read", 66)},
      {"a record too short for its list, whose rest cannot be passed over", joined({framed(b39), framed(b38)}),
       layer_error_head(219, "unformatted read", 66, end_of_record)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // mkfifo fails if the path exists, so the previous case's FIFO has to go first.
    std::remove(file("fort.66").c_str());
    const int fd = fifo_holding(file("fort.66"), c.content);
    ASSERT_GE(fd, 0);
    const auto outcome = in_child([] {
      bytes list(156);
      tblend::read_framed_record(66, 39, list.data());
      tblend::read_framed_record(66, 39, list.data());
    });
    // Held open until the child has ended, so the reader cannot meet an end of file in place of
    // the expected error.
    close(fd);
    EXPECT_EQ("",
              fatal_mismatch(outcome, c.expected + connected_file_line("fort.66", sequential_access, 1) + location()));
  }
}

TEST_F(framed_read_test, a_fifo_whose_writer_has_gone_ends_at_its_end_of_file) {
  // The reader must not count among the FIFO's writers: else a pipe that
  // ends early would be waited on for ever instead of meeting its end.
  ASSERT_EQ(mkfifo(file("fort.66").c_str(), 0600), 0);
  const bytes content = joined({framed(b39), front(framed(a39), 100)});
  // The writer needs its own process: its open blocks until the reader opens the other end, and
  // its exit is what gives the reader the end of file.
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    const int fd = open(file("fort.66").c_str(), O_WRONLY); // waits for the reader
    const bool written = fd >= 0 && write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    // _exit keeps the forked copy from running the test program's exit handlers or flushing its
    // inherited buffers.
    _exit(written ? 0 : 1);
  }
  const auto outcome = in_child([] {
    bytes list(156);
    tblend::read_framed_record(66, 39, list.data());
    tblend::read_framed_record(66, 39, list.data());
  });
  int status = 0;
  // Waiting before the reader has run would deadlock, because the writer is blocked until then.
  waitpid(writer, &status, 0);
  EXPECT_EQ("", fatal_mismatch(outcome, layer_error_head(217, "unformatted read", 66, end_of_file) +
                                            connected_file_line("fort.66", sequential_access, 1) + location()));
}

TEST_F(framed_read_test, a_fifo_is_connected_before_its_writer_comes_and_read_once_it_has) {
  // The connection must not wait for a writer, and the first read must not
  // take the absence of one for the end of the file.
  ASSERT_EQ(mkfifo(file("fort.66").c_str(), 0600), 0);
  const bytes content = joined({framed(a39), framed(b38)});
  const auto outcome = in_child([&content] {
    // Connects while no writer exists; the writer is forked only after this returns.
    tblend::connect_unit(66, tblend::open_status::create_if_missing);
    std::printf("connected\n");
    std::fflush(stdout);
    if (fork() == 0) {
      // The writer holds no pipe of the test's and cannot outlive a reader
      // that ended by more than a moment.
      close(STDOUT_FILENO);
      close(STDERR_FILENO);
      alarm(5);
      usleep(50000); // the read below is waiting by then
      // The relative name works because in_child makes the test's directory the working directory.
      const int fd = open("fort.66", O_WRONLY);
      _exit(fd >= 0 && write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()) ? 0 : 1);
    }
    bytes first(156), second(152);
    tblend::read_framed_record(66, 39, first.data());
    tblend::read_framed_record(66, 38, second.data());
    std::printf("%s %s\n", hex(first).c_str(), hex(second).c_str());
  });
  EXPECT_EQ("", clean_mismatch(outcome, "connected\n" + hex(a39) + " " + hex(b38) + "\n"));
}

TEST_F(framed_read_test, a_read_refused_by_the_host_is_reported_with_its_error) {
  // A directory opens for reading, and the host refuses the first read of it.
  ASSERT_EQ(mkdir(file("a directory").c_str(), 0755), 0);
  // FOR066 in the child's environment names the file for unit 66 in place of fort.66.
  const auto outcome = in_child(
      [] {
        bytes list(156);
        tblend::read_framed_record(66, 39, list.data());
      },
      {.environment = {{"FOR066", "a directory"}}});
  EXPECT_EQ("", fatal_mismatch(outcome, host_error_lines(EISDIR, "unformatted read", 66) +
                                            connected_file_line("a directory", sequential_access, 1) + location()));
}

} // namespace
} // namespace layer_test
