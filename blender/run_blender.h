// The whole run of a deliverable.
#pragma once

#include "blender/build_preset.h"

namespace tblend {

// Connects, opens, reads the three reference sets, writes one record group
// per step and stops. Never returns: the process ends with status 0, or with
// status 127 at the first failed file operation.
[[noreturn]] void run_blender(const build_preset& preset);

} // namespace tblend
