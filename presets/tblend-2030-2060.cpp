// tblend-2030-2060: period label "2030_2060_RCP85", 11 steps.
#include "presets/presets.h"
#include "presets/statement_lines.h"

namespace {

// clang-format off
constexpr tblend::step_row steps[] = {
    // w65, partner_unit, w_partner, write_line
    {0.45f, 66, 0.55f,  504},
    {0.51f, 66, 0.49f,  615},
    {0.57f, 66, 0.43f,  726},
    {0.63f, 66, 0.37f,  837},
    {0.70f, 66, 0.30f,  948},
    {0.77f, 66, 0.23f, 1059},
    {0.85f, 66, 0.15f, 1170},
    {0.93f, 66, 0.07f, 1281},
    {0.99f, 64, 0.01f, 1392},
    {0.95f, 64, 0.05f, 1503},
    {0.90f, 64, 0.10f, 1614},
};
// clang-format on

} // namespace

extern const tblend::build_preset preset_2030_2060 = {
    .deliverable_name = "tblend-2030-2060",
    .period_label = "2030_2060_RCP85",
    .connect_inputs_at_start = true,
    .step_table = steps,
    .lines = {.connections = presets::connections_2030_2060,
              .opens = presets::opens_from_141,
              .reads = presets::reads_from_162},
};

#ifndef TBLEND_PRESET_ONLY
// The exit status comes from run_blender, which never returns here.
int main() { tblend::run_blender(preset_2030_2060); }
#endif
