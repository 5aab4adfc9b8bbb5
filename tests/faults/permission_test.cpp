// Refusals by the operating system, to a child whom file modes refuse (uid
// and gid 65534 when the test runs as root, else the test's own user), in a
// directory and among files whose modes the test has set: the modes used
// refuse their owner as much as anyone else.
#include <gtest/gtest.h>

#include <cerrno>

#include "faults/fault_scene.h"

namespace faults {
namespace {

fixture::child_options unprivileged() {
  fixture::child_options options;
  options.unprivileged = true;
  return options;
}

// The outputs opened before the refused one exist, writable and empty; the
// directory lets nothing new be created, so the open of the first missing
// output fails with EACCES and names the file it was given.
TEST(permissions, output_that_cannot_be_created_fails_at_its_open) {
  for (const deliverable& d : all_deliverables()) {
    for (const output_kind& refused : output_kinds()) {
      SCOPED_TRACE(d.name + " cannot create " + refused.kind_token);
      fault_scene scene(d);
      std::set<std::string> names;
      for (int unit : input_units) names.insert(input_file_name(unit));
      for (int unit = 71; unit < refused.unit; ++unit) {
        create_empty_file(scene.path(scene.output_name(unit)));
        scene.set_mode(scene.output_name(unit), 0666);
        names.insert(scene.output_name(unit));
      }
      scene.set_directory_mode(0555);
      const fixture::child_outcome outcome = scene.run(unprivileged());
      EXPECT_TRUE(ended_with(outcome, 127,
                             host_error_lines(EACCES, open_kind, refused.unit) +
                                 given_name_line(scene.output_name(refused.unit)) +
                                 location_line(d, d.open_lines[static_cast<std::size_t>(refused.unit - 71)])));
      for (int unit = 71; unit < refused.unit; ++unit) EXPECT_TRUE(scene.output_holds(unit, 0));
      EXPECT_TRUE(scene.inputs_unchanged());
      EXPECT_TRUE(scene.entries_are(names));
    }
  }
}

// An input that may not be read: refused at its first read, reported under
// that read with no file line, after the outputs were opened; in
// tblend-2030-2060 refused at its connection at start, before any output.
TEST(permissions, input_that_cannot_be_read_fails_at_its_first_use) {
  for (const deliverable& d : all_deliverables()) {
    for (int refused : input_units) {
      SCOPED_TRACE(d.name + " cannot read " + input_file_name(refused));
      fault_scene scene(d);
      scene.set_mode(input_file_name(refused), 0);
      scene.set_directory_mode(0777);
      const fixture::child_outcome outcome = scene.run(unprivileged());
      scene.set_mode(input_file_name(refused), 0644); // for the checks below, which need not run as root
      const auto i = static_cast<std::size_t>(input_index(refused));
      std::set<std::string> names = scene.run_files();
      if (d.connects_inputs_at_start) {
        EXPECT_TRUE(ended_with(outcome, 127,
                               host_error_lines(EACCES, open_kind, refused) + location_line(d, d.connection_lines[i])));
        for (const output_kind& out : output_kinds()) names.erase(scene.output_name(out.unit));
      } else {
        EXPECT_TRUE(ended_with(outcome, 127,
                               host_error_lines(EACCES, read_kind, refused) + location_line(d, d.read_lines[i][0])));
        for (const output_kind& out : output_kinds()) EXPECT_TRUE(scene.output_holds(out.unit, 0));
      }
      EXPECT_TRUE(scene.inputs_unchanged());
      EXPECT_TRUE(scene.entries_are(names));
    }
  }
}

// An existing output that may be read but not written is connected for
// reading; its first write fails with EBADF, and its bytes stay as they were.
// The other outputs keep what their streams had passed on by then.
TEST(permissions, output_that_can_only_be_read_fails_at_its_first_write) {
  const fixture::bytes old_bytes(1000, 0xa5);
  for (const deliverable& d : all_deliverables()) {
    for (const output_kind& refused : output_kinds()) {
      SCOPED_TRACE(d.name + " with " + refused.kind_token + " read-only");
      fault_scene scene(d);
      const std::string name = scene.output_name(refused.unit);
      fixture::write_file(scene.path(name), old_bytes);
      scene.set_mode(name, 0444);
      scene.set_directory_mode(0777);
      const run_end end = walk_run(d, [&](const run_write& w, std::size_t) { return w.unit == refused.unit; });
      ASSERT_TRUE(end.failed_write);
      const fixture::child_outcome outcome = scene.run(unprivileged());
      EXPECT_TRUE(ended_with(outcome, 127,
                             host_error_lines(EBADF, write_kind, refused.unit) +
                                 connected_file_line(name, direct_access, end.failed_write->record) +
                                 location_line(d, end.failed_write->line)));
      EXPECT_EQ(fixture::read_file(scene.path(name)), old_bytes);
      EXPECT_TRUE(scene.outputs_hold(end.passed, refused.unit));
      EXPECT_TRUE(scene.inputs_unchanged());
      EXPECT_TRUE(scene.entries_are(scene.run_files()));
    }
  }
}

TEST(permissions, inputs_that_can_only_be_read_give_a_complete_run) {
  for (const deliverable& d : all_deliverables()) {
    SCOPED_TRACE(d.name);
    fault_scene scene(d);
    for (int unit : input_units) scene.set_mode(input_file_name(unit), 0444);
    scene.set_directory_mode(0777);
    EXPECT_TRUE(ended_with(scene.run(unprivileged()), 0, stop_lines));
    EXPECT_TRUE(scene.outputs_hold(complete_output_sizes(d)));
    EXPECT_TRUE(scene.inputs_unchanged());
    EXPECT_TRUE(scene.entries_are(scene.run_files()));
  }
}

} // namespace
} // namespace faults
