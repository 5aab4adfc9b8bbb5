// Standard error closed, or a full device: nothing can be reported, yet the
// exit status still tells a complete run (0) from a failed one (127), and
// nothing meant for standard error ends up in a file of the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

#include "faults/fault_scene.h"

namespace faults {
namespace {

namespace fs = std::filesystem;

enum class scenario { complete, data_on_full_device, unit_64_missing };
enum class standard_error { closed, full_device };

// tblend-2030-2060 opens its inputs first and the others their SGTMP output
// first, so between them a descriptor left free by a closed standard error
// would go to an input and to an output.
constexpr const char* programs[] = {"tblend-2030-2060", "tblend-2065-2100"};

constexpr std::pair<scenario, const char*> scenarios[] = {
    {scenario::complete, "complete run"},
    {scenario::data_on_full_device, "DATA on /dev/full"},
    {scenario::unit_64_missing, "no unit-64 input"},
};

fixture::child_options with_standard_error(standard_error kind) {
  fixture::child_options options;
  if (kind == standard_error::closed)
    options.close_stderr = true;
  else
    options.stderr_path = "/dev/full";
  return options;
}

TEST(standard_error, unusable_changes_neither_status_nor_files) {
  for (const char* program : programs) {
    for (standard_error kind : {standard_error::closed, standard_error::full_device}) {
      for (const auto& [s, scenario_name] : scenarios) {
        const deliverable& d = deliverable_named(program);
        SCOPED_TRACE(d.name +
                     (kind == standard_error::closed ? ", standard error closed, " : ", standard error full, ") +
                     scenario_name);
        fault_scene scene(d);
        std::set<std::string> names = scene.run_files();
        if (s == scenario::data_on_full_device) scene.link_to_full_device(73);
        if (s == scenario::unit_64_missing) {
          scene.remove_input(64);
          if (!d.connects_inputs_at_start) names.erase(input_file_name(64));
        }
        const fixture::child_outcome outcome = scene.run(with_standard_error(kind));
        switch (s) {
        case scenario::complete:
          EXPECT_TRUE(ended_with(outcome, 0, ""));
          EXPECT_TRUE(scene.outputs_hold(complete_output_sizes(d)));
          break;
        case scenario::data_on_full_device: {
          const run_end end =
              walk_run(d, [](const run_write& w, std::size_t passed) { return w.unit == 73 && passed > 0; });
          EXPECT_TRUE(ended_with(outcome, 127, ""));
          EXPECT_TRUE(scene.outputs_hold(end.passed, 73));
          EXPECT_TRUE(fs::is_symlink(scene.path(scene.output_name(73))));
          break;
        }
        case scenario::unit_64_missing:
          EXPECT_TRUE(ended_with(outcome, 127, ""));
          for (const output_kind& out : output_kinds()) EXPECT_TRUE(scene.output_holds(out.unit, 0));
          if (d.connects_inputs_at_start) {
            EXPECT_EQ(fs::file_size(scene.path(input_file_name(64))), 0u);
          }
          break;
        }
        EXPECT_TRUE(scene.inputs_unchanged());
        EXPECT_TRUE(scene.entries_are(names));
      }
    }
  }
}

} // namespace
} // namespace faults
