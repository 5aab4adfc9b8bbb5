#include "blender/stop_run.h"

#include <cstdio>
#include <cstdlib>

#include "blender/process_end.h"

namespace tblend {

namespace {

constexpr const char* flag_warnings[] = {
    "Warning: ieee_invalid is signaling\n",        "Warning: ieee_denorm is signaling\n",
    "Warning: ieee_divide_by_zero is signaling\n", "Warning: ieee_overflow is signaling\n",
    "Warning: ieee_underflow is signaling\n",      "Warning: ieee_inexact is signaling\n",
};

constexpr unsigned flag_bits = 0x3f;

} // namespace

unsigned raised_exception_flags() {
  // The C library's fetestexcept knows no denorm flag, so both status
  // registers are read directly.
  unsigned mxcsr = 0;
  unsigned short x87_status = 0;
  asm volatile("stmxcsr %0" : "=m"(mxcsr));
  asm volatile("fnstsw %0" : "=m"(x87_status));
  return (mxcsr | x87_status) & flag_bits;
}

void stop_run() {
  // Sampled first, so nothing the stop does can add to the report.
  const unsigned flags = raised_exception_flags();
  if (!std::getenv("NO_STOP_MESSAGE")) {
    for (unsigned bit = 0; bit < 6; ++bit)
      if (flags & (1u << bit)) std::fputs(flag_warnings[bit], stderr);
    std::fputs("TBLRUN STOP\n", stderr);
  }
  end_process_normally();
}

} // namespace tblend
