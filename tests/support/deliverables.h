// The eight deliverables as the tests expect them, written out by hand: names,
// labels, step tables, statement lines and the five kinds of output. The tests
// compute expected bytes and diagnostics from these tables, never from the
// presets built into the programs, so that a wrong weight, partner or line in
// a preset shows.
#pragma once

#include <array>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace expected {

struct step_row {
  float w65;
  int partner_unit; // 66 or 64
  float w_partner;
  int write_line; // line of the SGTMP writes; the other kinds add their line_offset
};

struct deliverable {
  std::string name;
  std::string period_label;
  bool connects_inputs_at_start;
  std::vector<step_row> steps;
  std::array<int, 3> connection_lines;          // 66, 65, 64; zero where the inputs are connected at first read
  std::array<int, 5> open_lines;                // units 71 to 75
  std::array<std::array<int, 5>, 3> read_lines; // units 66, 65, 64; sgtmp, co21d, co2data, co21d3, co21d7
  std::vector<std::vector<int>> equal_groups;   // record groups (from 1) whose step rows are equal, so their
                                                // bytes are equal too
};

// The eight, in a fixed order.
const std::vector<deliverable>& all_deliverables();
// Throws std::invalid_argument for a name that is not one of the eight.
const deliverable& deliverable_named(std::string_view name);

// Test parameters print as the deliverable's name.
inline void PrintTo(const deliverable& d, std::ostream* os) { *os << d.name; }

// One kind of output file, in unit order 71 to 75.
struct output_kind {
  int unit;
  std::string kind_token;
  int values;             // per record
  int records_per_step;   // records of one group
  int first_input_record; // record k (from 1) of a group blends input record first_input_record + k - 1
  int line_offset;        // added to a step's write_line for the writes of this kind
  int record_bytes() const { return 4 * values; }
};

const std::array<output_kind, 5>& output_kinds();
const output_kind& output_of_unit(int unit);

// The input units in reading order.
inline constexpr std::array<int, 3> input_units{66, 65, 64};

// Position of an input unit in reading order (66, 65, 64); throws
// std::invalid_argument for any other unit.
int input_index(int unit);

// "co2_" + kind token + "_" + period label + ".bin"
std::string output_file_name(const deliverable& d, const output_kind& kind);
// "fort." + unit
std::string input_file_name(int unit);

} // namespace expected
