// One time step: the blended set of the step and its record group.
#pragma once

#include <string_view>

#include "blender/build_preset.h"

namespace tblend {

// r = single(single(w65 * a) + single(w_partner * b)) at every position,
// with a the unit-65 value and b the partner value.
void blend_values(const float* a, const float* b, float* r, int count, float w65, float w_partner);

// Blends the unit-65 set with the row's partner set and writes the result as
// record group n of the five output units. A failed write ends the run.
void blend_step(const step_row& row, int n, std::string_view source_name);

} // namespace tblend
