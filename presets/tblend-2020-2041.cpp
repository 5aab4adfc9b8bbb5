// tblend-2020-2041: period label "2020_2041_rcp85", 10 steps.
#include "presets/presets.h"
#include "presets/statement_lines.h"

namespace {

// clang-format off
constexpr tblend::step_row steps[] = {
    // w65, partner_unit, w_partner, write_line
    {0.31f, 66, 0.69f,  496},
    {0.36f, 66, 0.64f,  602},
    {0.40f, 66, 0.60f,  707},
    {0.45f, 66, 0.55f,  813},
    {0.40f, 66, 0.60f,  921},
    {0.45f, 66, 0.55f, 1026},
    {0.51f, 66, 0.49f, 1134},
    {0.57f, 66, 0.43f, 1242},
    {0.63f, 66, 0.37f, 1349},
    {0.68f, 66, 0.32f, 1456},
};
// clang-format on

} // namespace

extern const tblend::build_preset preset_2020_2041 = {
    .deliverable_name = "tblend-2020-2041",
    .period_label = "2020_2041_rcp85",
    .connect_inputs_at_start = false,
    .step_table = steps,
    .lines = {.connections = {}, .opens = presets::opens_from_139, .reads = presets::reads_from_161},
};

#ifndef TBLEND_PRESET_ONLY
// Left out under TBLEND_PRESET_ONLY, which keeps the preset linkable without a second main.
int main() { tblend::run_blender(preset_2020_2041); }
#endif
