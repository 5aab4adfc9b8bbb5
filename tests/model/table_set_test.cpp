// Where each value of a set is held, and that every move keeps its bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "blender/reference_sets.h"
#include "blender/table_set.h"
#include "blender/unit_table.h"
#include "support/child_process.h"
#include "support/fixture_writer.h"

namespace {

using namespace tblend;

std::uint32_t bits_at(const float* values, int index) {
  std::uint32_t b;
  std::memcpy(&b, values + index, 4);
  return b;
}

// File record r (1 to 26) of a set whose values are numbered 1 to 9,900 in file order.
std::vector<fixture::record> numbered_set() {
  int next = 0;
  std::vector<fixture::record> records;
  for (int r = 1; r <= set_records; ++r) {
    fixture::record values;
    for (int i = 0; i < fixture::set_record_values(r); ++i) values.push_back(static_cast<std::uint32_t>(++next));
    records.push_back(values);
  }
  return records;
}

template <std::size_t Values> void stage(std::array<float, Values>& to, const fixture::record& from) {
  ASSERT_EQ(from.size(), Values);
  std::memcpy(to.data(), from.data(), 4 * Values);
}

// Stages a set the way the reading does: vectors as they are, each matrix
// through rbuf and the file-to-held conversion.
void stage_set(const std::vector<fixture::record>& set) {
  for (int k = 0; k < 2; ++k) stage(sgtmp_in[k], set[k]);
  for (int k = 0; k < 6; ++k) {
    stage(co21d_in[k], set[2 + k]);
    stage(rbuf, set[8 + k]);
    file_to_held(rbuf, co2data_in[k].data());
    stage(co21d3_in[k], set[14 + k]);
    stage(co21d7_in[k], set[20 + k]);
  }
}

fixture::record values_at(const float* from, int count) {
  fixture::record values(static_cast<std::size_t>(count));
  std::memcpy(values.data(), from, 4 * values.size());
  return values;
}

template <std::size_t Values> fixture::record unstage(const std::array<float, Values>& from) {
  fixture::record values(Values);
  std::memcpy(values.data(), from.data(), 4 * Values);
  return values;
}

// Takes a set out of its blocks the way the step output does: record k of a
// group from member member_order(k), each matrix through wbuf.
std::vector<fixture::record> take_out(const resident_set& blocks) {
  std::vector<fixture::record> records;
  for (int k = 1; k <= 2; ++k) records.push_back(values_at(sgtmp_record(blocks, k), nlev));
  for (int k = 1; k <= 6; ++k) records.push_back(values_at(co21d_record(blocks, k), nlay));
  for (int k = 1; k <= 6; ++k) {
    held_to_file(co2data_matrix(blocks, k), wbuf);
    records.push_back(unstage(wbuf));
  }
  for (int k = 1; k <= 6; ++k) records.push_back(values_at(co21d3_record(blocks, k), nlev));
  for (int k = 1; k <= 6; ++k) records.push_back(values_at(co21d7_record(blocks, k), nlev));
  return records;
}

// The number of value i of file record r in the numbered set.
std::uint32_t number_of(int r, int i) {
  int before = 0;
  for (int q = 1; q < r; ++q) before += fixture::set_record_values(q);
  return static_cast<std::uint32_t>(before + i);
}

TEST(TableSet, MemberOrderAndItsInverse) {
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(record_of_member(member_order(k)), k);
  EXPECT_EQ(member_order(1), 3);
  EXPECT_EQ(member_order(2), 1);
  EXPECT_EQ(record_of_member(5), 3);
}

TEST(TableSet, HeldPositionsOfFileValues) {
  stage_set(numbered_set());
  place_staged_set(blocks_of_unit(65));
  const struct {
    const char* what;
    const float* block;
    int element;
    int file_record, value;
  } cases[] = {
      {"co2data 1 (a=1, b=2)", co2bd365.data(), 3081, 9, 2},   {"co2data 2 (a=2, b=1)", co2bd365.data(), 1, 10, 40},
      {"co2data 6 (a=b=39)", co2bd365.data(), 9125, 14, 1521}, {"co2data 3 first", co2bd365.data(), 6084, 11, 1},
      {"co21d 1 last", co2bd365.data(), 9239, 3, 38},          {"co21d 2 first", co2bd365.data(), 9126, 4, 1},
      {"co21d 6 last", co2bd365.data(), 9353, 8, 38},          {"sgtmp 1 first", co2bd365.data(), 9354, 1, 1},
      {"sgtmp 2 last", co2bd365.data(), 9431, 2, 39},          {"co21d7 6 first", co2bd465.data(), 195, 26, 1},
      {"co21d3 1 last", co2bd265.data(), 116, 15, 39},         {"co21d3 2 first", co2bd265.data(), 0, 16, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(bits_at(c.block, c.element), number_of(c.file_record, c.value)) << c.what;
  // The formulas agree with the table.
  EXPECT_EQ(co2data_element(1, 1, 2), 3081);
  EXPECT_EQ(co21d_element(1, 38), 9239);
  EXPECT_EQ(side_element(6, 1), 195);
}

TEST(TableSet, EachSetReachesOnlyItsOwnBlocks) {
  for (int unit : {66, 65, 64}) {
    stage_set(fixture::set_records(
        [unit](int r, int i) { return static_cast<std::uint32_t>(unit * 100000 + r * 2000 + i); }));
    place_staged_set(blocks_of_unit(unit));
  }
  for (int unit : {66, 65, 64}) {
    const resident_set blocks = blocks_of_unit(unit);
    EXPECT_EQ(bits_at(blocks.main.data(), 3081), static_cast<std::uint32_t>(unit * 100000 + 9 * 2000 + 2));
    EXPECT_EQ(bits_at(blocks.co21d7.data(), 195), static_cast<std::uint32_t>(unit * 100000 + 26 * 2000 + 1));
  }
}

TEST(TableSet, PlacementAndTakingOutRoundTrip) {
  const std::vector<fixture::record> set = numbered_set();
  stage_set(set);
  place_staged_set(blended_blocks());
  const std::vector<fixture::record> back = take_out(blended_blocks());
  ASSERT_EQ(back.size(), set.size());
  for (std::size_t r = 0; r < set.size(); ++r) EXPECT_EQ(back[r], set[r]) << "file record " << r + 1;
}

TEST(TableSet, MatrixConversionsFollowTheHeldOrder) {
  // Each direction is checked against the rule on its own, so that one error
  // made in both cannot cancel out in a round trip.
  std::array<float, nmat> numbered{}, held{}, file{};
  for (std::uint32_t m = 0; m < nmat; ++m) std::memcpy(&numbered[m], &m, 4);
  file_to_held(numbered, held.data());
  held_to_file(numbered.data(), file);
  for (int a = 1; a <= nlev; ++a) {
    for (int b = 1; b <= nlev; ++b) {
      const int file_position = nlev * (a - 1) + (b - 1);
      const int held_position = held_matrix_position(a, b);
      ASSERT_EQ(bits_at(held.data(), held_position), static_cast<std::uint32_t>(file_position)) << a << "," << b;
      ASSERT_EQ(bits_at(file.data(), file_position), static_cast<std::uint32_t>(held_position)) << a << "," << b;
    }
  }
  EXPECT_EQ(bits_at(held.data(), 39), 1u); // file value 2 (a = 1, b = 2)
  EXPECT_EQ(bits_at(held.data(), 1), 39u); // file value 40 (a = 2, b = 1)
}

// Values that a float load, store or conversion could change.
constexpr std::uint32_t special_values[] = {
    0x7fa00001u, // signaling NaN with a payload
    0xffc12345u, // negative quiet NaN with a payload
    0x7f800000u, // +infinity
    0xff800000u, // -infinity
    0x80000000u, // -0
    0x00000001u, // smallest subnormal
    0x807fffffu, // largest negative subnormal
};

TEST(TableSet, SpecialValuesReadIntoTheBlocksKeepTheirBytes) {
  // The set is read from a real input file, so the whole path from the
  // record to the block is covered; the reading runs in a child, whose
  // verdict is its exit status.
  fixture::scratch_directory dir;
  const auto value_of = [](int r, int i) { return special_values[(r * 7 + i) % 7]; };
  fixture::write_file(dir.file("fort.65"), fixture::framed_set(fixture::set_records(value_of)));
  const fixture::child_outcome outcome = fixture::run_in_child(
      [&] {
        read_reference_set(65, blocks_of_unit(65), "table_set_test", {1, 2, 3, 4, 5});
        const struct {
          const float* block;
          int element, file_record, value;
        } probes[] = {{co2bd365.data(), 3081, 9, 2},  {co2bd365.data(), 1, 10, 40},  {co2bd365.data(), 9125, 14, 1521},
                      {co2bd365.data(), 9239, 3, 38}, {co2bd365.data(), 9354, 1, 1}, {co2bd365.data(), 9431, 2, 39},
                      {co2bd465.data(), 195, 26, 1},  {co2bd265.data(), 116, 15, 39}};
        for (const auto& p : probes)
          if (bits_at(p.block, p.element) != value_of(p.file_record, p.value)) _exit(1);
        _exit(0);
      },
      {.working_directory = dir.path()});
  EXPECT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
}

TEST(TableSet, SpecialValuesSurviveEveryCopy) {
  stage_set(fixture::set_records([](int r, int i) { return special_values[(r + i) % 7]; }));
  place_staged_set(blended_blocks());
  const std::vector<fixture::record> back = take_out(blended_blocks());
  for (int r = 1; r <= set_records; ++r)
    for (int i = 1; i <= fixture::set_record_values(r); ++i)
      ASSERT_EQ(back[r - 1][i - 1], special_values[(r + i) % 7]) << "record " << r << " value " << i;
}

} // namespace
