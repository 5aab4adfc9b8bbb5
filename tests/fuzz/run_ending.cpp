// The fuzz target's replacement of blender/process_end.cpp.
#include "blender/process_end.h"

#include "run_ending.h"

namespace tblend {

// The exit handlers that exit(0) would run are the target's to run: it closes
// every unit itself once the throw has reached it.
void end_process_normally() { throw fuzz::run_ended{0}; }

void end_process_at_once() { throw fuzz::run_ended{127}; }

} // namespace tblend
