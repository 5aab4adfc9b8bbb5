// Input sets for the runs of the deliverables, and the bytes that a run must
// write, computed here value by value from the hand-written step tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/deliverables.h"
#include "support/fixture_writer.h"

namespace expected {

using fixture::bytes;
using fixture::record;
using table = std::vector<record>; // the records of one input file, value bits

struct input_sets {
  table s66, s65, s64;
  table& of(int unit);
  const table& of(int unit) const;
};

// Ordinary values (inexact under every weight, far from overflow and
// underflow), different for every unit, record and position, so that a wrong
// partner, record order, member order or transposition shows in the output.
input_sets distinct_sets();

// Every value of the three sets has the given bits.
input_sets uniform_sets(std::uint32_t bits);

// The synthetic sets of the fixture writer (fixture::synthetic_set) for units
// 66, 65 and 64.
input_sets synthetic_sets();

// Writes the sets as fort.66, fort.65 and fort.64 in the directory.
void write_inputs(const std::string& directory, const input_sets& sets);

// single(single(w65 * a) + single(w_partner * b)), as bits.
std::uint32_t blend(float w65, std::uint32_t a, float w_partner, std::uint32_t b);

// Record group n (from 1) of the output file of the kind, as a complete run of
// the deliverable writes it: record k of the group blends, value by value,
// record first_input_record + k - 1 of the unit-65 set and of the step's
// partner set.
bytes expected_group(const deliverable& d, const output_kind& kind, const input_sets& sets, int n);

// The whole file of the kind after a complete run on a file that did not
// exist: groups 1 to N.
bytes expected_file(const deliverable& d, const output_kind& kind, const input_sets& sets);

} // namespace expected
