// tblend-1983-2005: period label "1983_2005_hist", 8 steps.
#include "presets/presets.h"
#include "presets/statement_lines.h"

namespace {

// clang-format off
constexpr tblend::step_row steps[] = {
    // w65, partner_unit, w_partner, write_line
    {0.02f, 66, 0.98f,  496},
    {0.04f, 66, 0.96f,  606},
    {0.06f, 66, 0.94f,  716},
    {0.07f, 66, 0.93f,  825},
    {0.09f, 66, 0.91f,  934},
    {0.10f, 66, 0.90f, 1043},
    {0.12f, 66, 0.88f, 1152},
    {0.14f, 66, 0.86f, 1261},
};
// clang-format on

} // namespace

// Table order is step order: the row with 0.02 and 0.98 is step 1, and the two weights of each row
// add up to 1.
extern const tblend::build_preset preset_1983_2005 = {
    .deliverable_name = "tblend-1983-2005",
    .period_label = "1983_2005_hist",
    .connect_inputs_at_start = false,
    .step_table = steps,
    .lines = {.connections = {}, .opens = presets::opens_from_139, .reads = presets::reads_from_161},
};

#ifndef TBLEND_PRESET_ONLY
// No return is needed, since run_blender ends the process itself, with status 0 or 127.
int main() { tblend::run_blender(preset_1983_2005); }
#endif
