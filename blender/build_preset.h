// The constant record that makes one deliverable out of the common body.
#pragma once

#include <array>
#include <span>
#include <string_view>

namespace tblend {

// One time step: row n of a step table is written as record group n.
struct step_row {
  float w65;        // weight of the unit-65 set
  int partner_unit; // 66 or 64
  float w_partner;  // weight of the partner set
  int write_line;   // statement line of the step's SGTMP writes; other kinds add an offset
};

// Statement lines reported by the fatal diagnostic for the operations before the
// step loop. reads[i] belongs to the i-th input unit in reading order (66, 65,
// 64) and holds one line per group: sgtmp, co21d, co2data, co21d3, co21d7.
struct statement_lines {
  std::array<int, 3> connections; // only used with connect_inputs_at_start
  std::array<int, 5> opens;       // units 71 to 75
  std::array<std::array<int, 5>, 3> reads;
};

struct build_preset {
  std::string_view deliverable_name;
  std::string_view period_label;
  bool connect_inputs_at_start;
  std::span<const step_row> step_table;
  statement_lines lines;
};

} // namespace tblend
