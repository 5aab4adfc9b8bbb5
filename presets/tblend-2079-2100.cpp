// tblend-2079-2100: period label "2079_2100_RCP85", 8 steps.
#include "presets/presets.h"
#include "presets/statement_lines.h"

namespace {

// clang-format off
constexpr tblend::step_row steps[] = {
    // w65, partner_unit, w_partner, write_line
    {0.57f, 64, 0.43f,  503},
    {0.51f, 64, 0.49f,  614},
    {0.45f, 64, 0.55f,  723},
    {0.39f, 64, 0.61f,  834},
    {0.33f, 64, 0.67f,  945},
    {0.26f, 64, 0.74f, 1056},
    {0.20f, 64, 0.80f, 1167},
    {0.13f, 64, 0.87f, 1278},
};
// clang-format on

} // namespace

// Unit 64 takes the larger weight from step 3 on (0.45 against 0.55). The write_line gap is 109
// between steps 2 and 3 but 111 elsewhere, so a changed row needs its own line number.
extern const tblend::build_preset preset_2079_2100 = {
    .deliverable_name = "tblend-2079-2100",
    .period_label = "2079_2100_RCP85",
    .connect_inputs_at_start = false,
    .step_table = steps,
    .lines = {.connections = {}, .opens = presets::opens_from_141, .reads = presets::reads_from_162},
};

#ifndef TBLEND_PRESET_ONLY
// Compiled only for the standalone program, not where TBLEND_PRESET_ONLY is defined.
int main() { tblend::run_blender(preset_2079_2100); }
#endif
