// A file-size limit (RLIMIT_FSIZE, SIGXFSZ ignored) that stops the DATA file
// part way: the kernel takes bytes up to the limit and refuses the rest with
// EFBIG, so the file ends exactly at the limit.
#include <gtest/gtest.h>

#include <cerrno>

#include "faults/fault_scene.h"

namespace faults {
namespace {

run_end walk_to_limit(const deliverable& d, std::size_t limit) {
  return walk_run(d, [limit](const run_write&, std::size_t passed) { return passed > limit; });
}

TEST(file_size_limit, model_matches_record_worked_out_by_hand) {
  // DATA records 1 to 14 come to 85176 bytes, of which the stream has passed
  // 20 whole buffers (81920 bytes) to the file; record 15 brings the total to
  // 91260 and the passed bytes to 90112. With 86000 bytes allowed, record 15
  // of step 3 fails, at line 726 + 10.
  const run_end end = walk_to_limit(deliverable_named("tblend-2030-2060"), 86000);
  ASSERT_TRUE(end.failed_write);
  EXPECT_EQ(end.failed_write->unit, 73);
  EXPECT_EQ(end.failed_write->record, 15);
  EXPECT_EQ(end.failed_write->line, 736);
}

struct limit_case {
  const char* deliverable;
  std::size_t limit;
};

// One limit for each deliverable that falls in its last step, when the
// smaller outputs have passed whole buffers to their files too; and two for
// tblend-2030-2060 in step 3, one of them exactly at a buffer boundary, where
// the flush that ends at the limit still succeeds.
constexpr limit_case limit_cases[] = {
    {"tblend-2015-2041", 350000}, {"tblend-2020-2041", 350000},       {"tblend-2030-2060", 380000},
    {"tblend-2045-2071", 350000}, {"tblend-2065-2100", 450000},       {"tblend-2079-2100", 270000},
    {"tblend-1983-2005", 270000}, {"tblend-1983-2005-trial", 270000}, {"tblend-2030-2060", 86000},
    {"tblend-2030-2060", 81920},
};

TEST(file_size_limit, stops_data_part_way_with_every_byte_that_reached_a_file_right) {
  for (const limit_case& c : limit_cases) {
    const deliverable& d = deliverable_named(c.deliverable);
    SCOPED_TRACE(d.name + " limited to " + std::to_string(c.limit) + " bytes");
    const run_end end = walk_to_limit(d, c.limit);
    ASSERT_TRUE(end.failed_write);
    ASSERT_EQ(end.failed_write->unit, 73) << "the case must stop the DATA file";
    fault_scene scene(d);
    fixture::child_options options;
    options.file_size_limit = c.limit;
    const fixture::child_outcome outcome = scene.run(options);
    EXPECT_TRUE(ended_with(outcome, 127,
                           host_error_lines(EFBIG, write_kind, 73) +
                               connected_file_line(scene.output_name(73), direct_access, end.failed_write->record) +
                               location_line(d, end.failed_write->line)));
    EXPECT_TRUE(scene.output_holds(73, c.limit));
    EXPECT_TRUE(scene.outputs_hold(end.passed, 73));
    EXPECT_TRUE(scene.inputs_unchanged());
    EXPECT_TRUE(scene.entries_are(scene.run_files()));
  }
}

} // namespace
} // namespace faults
