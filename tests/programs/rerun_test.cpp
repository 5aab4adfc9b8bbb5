// A run over output files that already exist opens them for update: it
// rewrites record groups 1 to N and leaves everything after them as it was.
#include <gtest/gtest.h>

#include "programs/program_run.h"

namespace programs {
namespace {

TEST(Rerun, RewritesGroupsAndKeepsWhatLiesBeyond) {
  const deliverable& d = deliverable_named("tblend-2079-2100");
  const input_sets sets = distinct_sets();
  fixture::scratch_directory dir;
  write_inputs(dir.path(), sets);
  // Each output holds stale bytes where groups 1 to N go, then two and a
  // half records more: the half record is no whole record and must stay too.
  directory_files expected = files_under(dir.path());
  for (const output_kind& kind : output_kinds()) {
    const bytes complete = expected_file(d, kind, sets);
    bytes tail(static_cast<std::size_t>(kind.record_bytes()) * 5 / 2);
    for (std::size_t i = 0; i < tail.size(); ++i) tail[i] = static_cast<unsigned char>(i * 7 + kind.unit);
    bytes stale(complete.size(), 0xa5);
    fixture::append(stale, tail);
    fixture::write_file(dir.file(output_file_name(d, kind)), stale);
    bytes after = complete;
    fixture::append(after, tail);
    expected[output_file_name(d, kind)] = after;
  }
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    EXPECT_EQ("", compare_outcome(run_deliverable(d, dir.path()), 0, ordinary_stop));
    EXPECT_EQ("", compare_files(expected, files_under(dir.path())));
  }
}

} // namespace
} // namespace programs
