// The fixed units of a run: the three inputs and the five table files.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tblend {

// Input units, in reading order.
inline constexpr std::array<int, 3> input_units{66, 65, 64};

struct output_file {
  int unit;
  std::string_view kind_token;
  int values_per_record;
  std::int64_t record_length; // bytes
  int records_per_step;
  int line_offset; // added to a step's write_line for the writes of this kind
};

// Output units, in opening and writing order.
inline constexpr std::array<output_file, 5> output_files{{
    {71, "SGTMP", 39, 156, 2, 0},
    {72, "CO21D", 38, 152, 6, 5},
    {73, "DATA", 1521, 6084, 6, 10},
    {74, "CO21D3", 39, 156, 6, 15},
    {75, "CO21D7", 39, 156, 6, 19},
}};

// "co2_" + kind token + "_" + period label + ".bin", in the working directory.
std::string output_file_name(std::string_view kind_token, std::string_view period_label);

} // namespace tblend
