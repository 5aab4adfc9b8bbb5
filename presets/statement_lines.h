// The statement lines of the connections, opens and reads, which the
// deliverables' program texts share in three families.
#pragma once

#include "blender/build_preset.h"

namespace presets {

using opens = std::array<int, 5>;
using reads = std::array<std::array<int, 5>, 3>;

inline constexpr std::array<int, 3> connections_2030_2060{134, 135, 136};

inline constexpr opens opens_from_139{139, 141, 143, 145, 147};
inline constexpr opens opens_from_140{140, 142, 144, 146, 148};
inline constexpr opens opens_from_141{141, 143, 145, 147, 149};

inline constexpr reads reads_from_161{
    {{161, 167, 174, 188, 194}, {248, 255, 262, 276, 282}, {335, 342, 349, 363, 369}}};
inline constexpr reads reads_from_162{
    {{162, 168, 175, 189, 195}, {249, 256, 263, 277, 283}, {336, 343, 350, 364, 370}}};

} // namespace presets
