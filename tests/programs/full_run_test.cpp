// Complete runs of the eight programs: the exact bytes of the five table
// files, the stop notice, and what the blend makes of particular values.
#include <gtest/gtest.h>

#include <algorithm>

#include "programs/program_run.h"

namespace programs {
namespace {

using fixture::scratch_directory;

// Runs the deliverable on the sets in a fresh directory and checks a
// complete run: status 0, the ordinary stop notice, and on disk exactly the
// inputs as written and the five outputs with their expected bytes.
directory_files complete_run(const deliverable& d, const input_sets& sets) {
  scratch_directory dir;
  write_inputs(dir.path(), sets);
  const directory_files before = files_under(dir.path());
  EXPECT_EQ("", compare_outcome(run_deliverable(d, dir.path()), 0, ordinary_stop));
  const directory_files after = files_under(dir.path());
  EXPECT_EQ("", compare_files(with_expected_outputs(before, d, sets), after));
  return after;
}

bytes group_of(const directory_files& files, const deliverable& d, const output_kind& kind, int n) {
  const bytes& file = files.at(output_file_name(d, kind));
  const auto size = static_cast<std::size_t>(kind.record_bytes() * kind.records_per_step);
  const auto begin = std::min(file.size(), size * static_cast<std::size_t>(n - 1));
  const auto end = std::min(file.size(), begin + size);
  return bytes(file.begin() + static_cast<std::ptrdiff_t>(begin), file.begin() + static_cast<std::ptrdiff_t>(end));
}

class FullRun : public testing::TestWithParam<deliverable> {};

TEST_P(FullRun, WritesEveryGroupExactlyAndStops) {
  const deliverable& d = GetParam();
  const directory_files files = complete_run(d, distinct_sets());
  // Equal rows of a step table give byte-equal record groups.
  for (const std::vector<int>& equal : d.equal_groups)
    for (const output_kind& kind : output_kinds())
      for (int n : equal)
        EXPECT_EQ(group_of(files, d, kind, n), group_of(files, d, kind, equal.front()))
            << kind.kind_token << " group " << n << " differs from group " << equal.front();
}

INSTANTIATE_TEST_SUITE_P(Deliverables, FullRun, testing::ValuesIn(all_deliverables()),
                         [](const testing::TestParamInfo<deliverable>& info) {
                           std::string name = info.param.name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// Records after the 26th, and values beyond the ones a read asks for, are
// passed over without a message.
TEST(FullRunInputs, SurplusRecordsAndValuesAreIgnored) {
  input_sets sets = distinct_sets();
  for (int unit : {66, 65, 64}) {
    table& t = sets.of(unit);
    for (int r : {0, 1}) t[static_cast<std::size_t>(r)].push_back(fixture::bits_of(-7.0f - static_cast<float>(r)));
    t.push_back(record(39, fixture::bits_of(-1.0f)));
  }
  sets.s64.push_back(record(3, fixture::bits_of(-2.0f)));
  complete_run(deliverable_named("tblend-2045-2071"), sets);
}

constexpr std::uint32_t rounding_case = 0x41ed6045; // with 0.45 and 0.55 blends to 0x41ed6046

// Step 1 of tblend-2030-2060 blends 0.45 of set 65 with 0.55 of set 66; each
// product is rounded on its own before the sum. Steps 1 to 8 take set 66 as
// partner and steps 9 to 11 set 64, so changing set 64 changes only groups 9
// to 11.
TEST(FullRunBlend, RoundsEachProductAndChangesPartnerAtStep9) {
  const deliverable& d = deliverable_named("tblend-2030-2060");
  const output_kind& data = output_kinds()[2];
  input_sets sets = distinct_sets();
  sets.s65[8][1] = rounding_case; // record 9, value 2: DATA record 1, value 2
  sets.s66[8][1] = rounding_case;
  ASSERT_EQ(blend(0.45f, rounding_case, 0.55f, rounding_case), 0x41ed6046u);
  const directory_files first = complete_run(d, sets);
  const bytes& file = first.at(output_file_name(d, data));
  ASSERT_GE(file.size(), 8u);
  EXPECT_EQ(bytes(file.begin() + 4, file.begin() + 8), (bytes{0x46, 0x60, 0xed, 0x41}));

  for (record& r : sets.s64)
    for (std::uint32_t& v : r) v = fixture::bits_of(fixture::float_of(v) + 3.0f);
  const directory_files second = complete_run(d, sets);
  for (const output_kind& kind : output_kinds()) {
    for (int n = 1; n <= 11; ++n)
      EXPECT_EQ(group_of(first, d, kind, n) != group_of(second, d, kind, n), n >= 9)
          << kind.kind_token << " group " << n;
  }
}

} // namespace
} // namespace programs
