// Reading the three reference sets into their resident blocks.
#pragma once

#include <array>
#include <string_view>

#include "blender/table_set.h"

namespace tblend {

// Reads records 1 to 26 of the unit through the staging buffers and places
// the set into target. group_lines holds the statement line of the reads of
// each group: sgtmp, co21d, co2data, co21d3, co21d7.
void read_reference_set(int unit, resident_set target, std::string_view source_name,
                        const std::array<int, 5>& group_lines);

} // namespace tblend
