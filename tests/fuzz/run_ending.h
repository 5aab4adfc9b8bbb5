// How a run ends inside the fuzz target: instead of ending the process, the
// two endings of the body throw this, and the target catches it around the
// whole run. The body catches nothing, so the throw always reaches the target.
#pragma once

namespace fuzz {

struct run_ended {
  int status; // 0 for the normal end, 127 for the fatal one
};

} // namespace fuzz
