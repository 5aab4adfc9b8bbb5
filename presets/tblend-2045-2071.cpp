// tblend-2045-2071: period label "2045_2071_RCP85", 10 steps.
#include "presets/presets.h"
#include "presets/statement_lines.h"

namespace {

// clang-format off
constexpr tblend::step_row steps[] = {
    // w65, partner_unit, w_partner, write_line
    {0.77f, 66, 0.23f,  499},
    {0.85f, 66, 0.15f,  611},
    {0.93f, 66, 0.07f,  722},
    {0.99f, 66, 0.01f,  833},
    {0.95f, 64, 0.05f,  944},
    {0.90f, 64, 0.10f, 1055},
    {0.85f, 64, 0.15f, 1166},
    {0.80f, 64, 0.20f, 1277},
    {0.75f, 64, 0.25f, 1388},
    {0.70f, 64, 0.30f, 1499},
};
// clang-format on

} // namespace

// The two weights of every row add up to 1, as in 0.77 + 0.23. The gap between write_line values
// is 112 once and 111 after that, so no single stride reproduces them.
extern const tblend::build_preset preset_2045_2071 = {
    .deliverable_name = "tblend-2045-2071",
    .period_label = "2045_2071_RCP85",
    .connect_inputs_at_start = false,
    .step_table = steps,
    .lines = {.connections = {}, .opens = presets::opens_from_141, .reads = presets::reads_from_162},
};

#ifndef TBLEND_PRESET_ONLY
// Left out when TBLEND_PRESET_ONLY is defined, so a program with its own main can link this
// preset.
int main() { tblend::run_blender(preset_2045_2071); }
#endif
