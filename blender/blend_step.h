// One time step: the blended set of the step and its record group.
#pragma once

#include <string_view>

#include "blender/build_preset.h"

namespace tblend {

// Blends the unit-65 set with the row's partner set, value by value as
// r = single(single(w65 * a) + single(w_partner * b)), with a the unit-65
// value and b the partner value, and writes the result as record group n of
// the five output units. A failed write ends the run.
void blend_step(const step_row& row, int n, std::string_view source_name);

} // namespace tblend
