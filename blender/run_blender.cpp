/*
 * Drives a run from its preset: the outputs are opened, the three sets are read into their
 * resident blocks, and only then does the step table drive the blending, since a step may draw on
 * more than one set.
 */
#include "blender/run_blender.h"

#include "blender/blend_step.h"
#include "blender/diagnostics.h"
#include "blender/output_files.h"
#include "blender/reference_sets.h"
#include "blender/stop_run.h"
#include "blender/table_set.h"
#include "blender/unit_table.h"

namespace tblend {

void run_blender(const build_preset& preset) {
  const std::string_view name = preset.deliverable_name;
  // Comes before the first connection, so a normal exit at any later point flushes the open units.
  install_exit_closing();

  if (preset.connect_inputs_at_start) {
    for (std::size_t i = 0; i < input_units.size(); ++i) {
      record_statement({name, preset.lines.connections[i]});
      connect_unit(input_units[i], open_status::create_if_missing);
    }
  }

  // The names stay alive to the end of the process: a diagnostic may print them.
  std::array<std::string, output_files.size()> file_names;
  for (std::size_t i = 0; i < output_files.size(); ++i) {
    const output_file& out = output_files[i];
    file_names[i] = output_file_name(out.kind_token, preset.period_label);
    record_statement({name, preset.lines.opens[i]});
    open_direct_unit(out.unit, file_names[i], out.record_length);
  }

  for (std::size_t i = 0; i < input_units.size(); ++i)
    read_reference_set(input_units[i], blocks_of_unit(input_units[i]), name, preset.lines.reads[i]);

  int n = 0;
  // The pre-increment numbers the steps from 1, in table order.
  for (const step_row& row : preset.step_table) blend_step(row, ++n, name);

  stop_run();
}

} // namespace tblend
