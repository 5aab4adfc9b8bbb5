// The normal end of a run.
#pragma once

namespace tblend {

// Bits 0 to 5 of the SSE and x87 status: invalid, denorm, divide_by_zero,
// overflow, underflow, inexact. Reading them raises no flag.
unsigned raised_exception_flags();

// Reports the raised floating-point exception flags and the stop notice on
// standard error, unless NO_STOP_MESSAGE is present, then exits with status 0.
// The exit handler then flushes and closes every connected unit.
[[noreturn]] void stop_run();

} // namespace tblend
