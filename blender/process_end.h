// The two ways a run ends the process. Kept apart so that a harness that runs
// the body in-process (the fuzz target) can link its own ending instead.
#pragma once

namespace tblend {

// Normal end: exit handlers run (they flush and close every unit), status 0.
[[noreturn]] void end_process_normally();

// Fatal end: status 127 at once; no exit handler runs and no stream is flushed.
[[noreturn]] void end_process_at_once();

} // namespace tblend
