/*
 * Ends the process: exit runs handlers and flushes streams, _exit skips both.
 */
#include "blender/process_end.h"

#include <cstdlib>
#include <unistd.h>

namespace tblend {

void end_process_normally() { std::exit(0); }

void end_process_at_once() { _exit(127); }

} // namespace tblend
