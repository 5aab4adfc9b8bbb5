// tblend-1983-2005-trial: period label "teste_hist", 8 steps.
#include "presets/presets.h"
#include "presets/statement_lines.h"

namespace {

// clang-format off
constexpr tblend::step_row steps[] = {
    // w65, partner_unit, w_partner, write_line
    {0.05f, 66, 0.95f,  499},
    {0.10f, 66, 0.90f,  611},
    {0.10f, 66, 0.90f,  723},
    {0.10f, 66, 0.90f,  834},
    {0.10f, 66, 0.90f,  945},
    {0.10f, 66, 0.90f, 1056},
    {0.15f, 66, 0.85f, 1167},
    {0.15f, 66, 0.85f, 1278},
};
// clang-format on

} // namespace

extern const tblend::build_preset preset_1983_2005_trial = {
    .deliverable_name = "tblend-1983-2005-trial",
    .period_label = "teste_hist",
    .connect_inputs_at_start = false,
    .step_table = steps,
    .lines = {.connections = {}, .opens = presets::opens_from_140, .reads = presets::reads_from_162},
};

#ifndef TBLEND_PRESET_ONLY
// Defining TBLEND_PRESET_ONLY leaves main out, so another program can link this preset beside its
// own.
int main() { tblend::run_blender(preset_1983_2005_trial); }
#endif
