// tblend-2065-2100: period label "2065_2100_RCP85", 13 steps.
#include "presets/presets.h"
#include "presets/statement_lines.h"

namespace {

// clang-format off
constexpr tblend::step_row steps[] = {
    // w65, partner_unit, w_partner, write_line
    {0.82f, 64, 0.18f,  502},
    {0.77f, 64, 0.23f,  613},
    {0.72f, 64, 0.28f,  724},
    {0.66f, 64, 0.34f,  835},
    {0.61f, 64, 0.39f,  946},
    {0.55f, 64, 0.45f, 1057},
    {0.49f, 64, 0.51f, 1168},
    {0.43f, 64, 0.57f, 1279},
    {0.37f, 64, 0.63f, 1390},
    {0.30f, 64, 0.70f, 1501},
    {0.24f, 64, 0.76f, 1612},
    {0.18f, 64, 0.82f, 1723},
    {0.13f, 64, 0.87f, 1834},
};
// clang-format on

} // namespace

// Unit 64 is the partner throughout and outweighs unit 65 from step 7 on (0.49 against 0.51). Each
// write_line is 111 above the one before; the tests add an output's line offset to it to get the
// reported line.
extern const tblend::build_preset preset_2065_2100 = {
    .deliverable_name = "tblend-2065-2100",
    .period_label = "2065_2100_RCP85",
    .connect_inputs_at_start = false,
    .step_table = steps,
    .lines = {.connections = {}, .opens = presets::opens_from_141, .reads = presets::reads_from_162},
};

#ifndef TBLEND_PRESET_ONLY
// Defining TBLEND_PRESET_ONLY leaves just the preset, without a second main at link time.
int main() { tblend::run_blender(preset_2065_2100); }
#endif
