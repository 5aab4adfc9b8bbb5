// The deliverable that the fuzz target runs: two steps, one per partner set,
// so that every input the fuzzer tries costs a whole run and little more.
#pragma once

#include <array>
#include <string_view>

#include "blender/build_preset.h"

namespace fuzz {

inline constexpr std::string_view deliverable_name = "tblend-fuzz";

inline constexpr tblend::step_row steps[] = {
    // w65, partner_unit, w_partner, write_line
    {0.45f, 66, 0.55f, 504},
    {0.90f, 64, 0.10f, 615},
};

// The reads of unit 65 report these lines, one per group of its records.
inline constexpr std::array<int, 5> unit65_read_lines{249, 256, 263, 277, 283};

inline constexpr tblend::build_preset preset = {
    .deliverable_name = deliverable_name,
    .period_label = "fuzz",
    .connect_inputs_at_start = false,
    .step_table = steps,
    .lines = {.connections = {134, 135, 136},
              .opens = {141, 143, 145, 147, 149},
              .reads = {{{162, 168, 175, 189, 195}, unit65_read_lines, {336, 343, 350, 364, 370}}}},
};

// The same with the inputs connected at start, for the runs that read unit 65
// through a pipe; the diagnostics of the reads are the same.
inline constexpr tblend::build_preset preset_connecting_at_start = [] {
  tblend::build_preset p = preset;
  p.connect_inputs_at_start = true;
  return p;
}();

// The five table files of the preset, units 71 to 75, in the working directory.
inline constexpr std::array<const char*, 5> output_names{
    "co2_SGTMP_fuzz.bin", "co2_CO21D_fuzz.bin", "co2_DATA_fuzz.bin", "co2_CO21D3_fuzz.bin", "co2_CO21D7_fuzz.bin",
};

} // namespace fuzz
