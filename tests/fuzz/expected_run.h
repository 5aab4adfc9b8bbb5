// What a whole run of the fuzz preset must do, worked out from the record
// format and the blend rule alone, without the body's code: the exit status,
// the exact standard error and the bytes of the five table files.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "support/fixture_writer.h"

namespace fuzz {

// Where the unit-65 bytes come from: the file fort.65, or a pipe whose path
// FOR065 names. A pipe refuses every seek.
struct unit65_source {
  bool piped = false;
  std::string path = "fort.65";
};

// How the run reads one set: the values it takes from each record, or the
// read that fails (its record number and error number).
struct set_reading {
  std::vector<fixture::record> records; // complete only when error is 0
  int error = 0;                        // 217, 219, or 29 for a refused seek
  int failed_record = 0;
};

set_reading read_set_as_run(const fixture::bytes& content, bool piped);

struct expected_run {
  int status = 0;
  std::string standard_error;
  std::array<fixture::bytes, 5> outputs; // units 71 to 75
};

// The run with content as the unit-65 input and also as the SGTMP file found
// in place before the run; the partner sets are read in full.
expected_run expect_run(const fixture::bytes& content, const unit65_source& source,
                        const std::vector<fixture::record>& set66, const std::vector<fixture::record>& set64);

// The floating-point exception flags (bits 0 to 5 of the SSE status: invalid,
// denorm, divide_by_zero, overflow, underflow, inexact), cleared and read.
void clear_exception_flags();
unsigned exception_flags();

} // namespace fuzz
