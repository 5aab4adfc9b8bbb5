// A full device under each output in turn: the output name is a symbolic link
// to /dev/full, which takes every open and seek and refuses every byte.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>

#include "faults/fault_scene.h"

namespace faults {
namespace {

namespace fs = std::filesystem;

// The device refuses the first bytes that the stream passes on to it.
run_end walk_to_full_device(const deliverable& d, int unit) {
  return walk_run(d, [unit](const run_write& w, std::size_t passed) { return w.unit == unit && passed > 0; });
}

long blksize_of(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_blksize) : -1;
}

TEST(full_device, platform_buffers_as_the_model_assumes) {
  // The failing records below follow from glibc giving each stream a buffer
  // of st_blksize bytes; on another block size they would move.
  fixture::scratch_directory dir;
  create_empty_file(dir.file("probe"));
  EXPECT_EQ(blksize_of("/dev/full"), static_cast<long>(stream_buffer_size));
  EXPECT_EQ(blksize_of(dir.file("probe")), static_cast<long>(stream_buffer_size));
}

TEST(full_device, model_matches_records_worked_out_by_hand) {
  // 4096 / 152 and 4096 / 156 are both 26 and a fraction, so the 27th record
  // (step 5, third of its group) is the first whose bytes overflow the buffer;
  // a DATA record of 6084 bytes overflows at once; the 22 SGTMP records of
  // tblend-2030-2060 (3432 bytes) never do.
  const deliverable& d = deliverable_named("tblend-2030-2060");
  struct anchor {
    int unit, record, line;
  };
  for (const anchor& a : {anchor{72, 27, 953}, anchor{73, 1, 514}, anchor{74, 27, 963}, anchor{75, 27, 967}}) {
    const run_end end = walk_to_full_device(d, a.unit);
    ASSERT_TRUE(end.failed_write) << a.unit;
    EXPECT_EQ(end.failed_write->record, a.record) << a.unit;
    EXPECT_EQ(end.failed_write->line, a.line) << a.unit;
  }
  EXPECT_FALSE(walk_to_full_device(d, 71).failed_write);
}

// During the steps the write whose bytes first reach the device fails, with
// no stop notice; the other outputs keep what their streams had passed on.
// SGTMP fits one buffer in every deliverable, so its loss shows only at the
// final flush: the stop notice is out, then the closing names unit 71 under
// the location of the run's last write (CO21D7 of the last step), status 127.
TEST(full_device, under_each_output_fails_naming_unit_record_and_line) {
  for (const deliverable& d : all_deliverables()) {
    for (const output_kind& out : output_kinds()) {
      SCOPED_TRACE(d.name + " with " + out.kind_token + " on /dev/full");
      fault_scene scene(d);
      scene.link_to_full_device(out.unit);
      const run_end end = walk_to_full_device(d, out.unit);
      const fixture::child_outcome outcome = scene.run();
      const std::string name = scene.output_name(out.unit);
      if (end.failed_write) {
        const run_write& w = *end.failed_write;
        EXPECT_TRUE(ended_with(outcome, 127,
                               host_error_lines(ENOSPC, write_kind, out.unit) +
                                   connected_file_line(name, direct_access, w.record) + location_line(d, w.line)));
        EXPECT_TRUE(scene.outputs_hold(end.passed, out.unit));
      } else {
        const long last_record = static_cast<long>(d.steps.size()) * out.records_per_step;
        const int last_line = d.steps.back().write_line + output_of_unit(75).line_offset;
        EXPECT_TRUE(ended_with(outcome, 127,
                               stop_lines + host_error_lines(ENOSPC, write_kind, out.unit) +
                                   connected_file_line(name, direct_access, last_record) +
                                   location_line(d, last_line)));
        EXPECT_TRUE(scene.outputs_hold(complete_output_sizes(d), out.unit));
      }
      EXPECT_TRUE(fs::is_symlink(scene.path(name)));
      EXPECT_TRUE(scene.inputs_unchanged());
      EXPECT_TRUE(scene.entries_are(scene.run_files()));
    }
  }
}

} // namespace
} // namespace faults
