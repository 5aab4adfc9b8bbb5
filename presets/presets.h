// The presets of the eight deliverables, each defined beside its entry point.
#pragma once

#include "blender/build_preset.h"
#include "blender/run_blender.h"

extern const tblend::build_preset preset_2015_2041;
extern const tblend::build_preset preset_2020_2041;
extern const tblend::build_preset preset_2030_2060;
extern const tblend::build_preset preset_2045_2071;
extern const tblend::build_preset preset_2065_2100;
extern const tblend::build_preset preset_2079_2100;
extern const tblend::build_preset preset_1983_2005;
extern const tblend::build_preset preset_1983_2005_trial;
