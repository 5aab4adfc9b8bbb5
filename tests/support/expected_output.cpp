/*
 * Builds the input tables, writes them as framed files and works out the bytes a run should
 * produce from them. expected_file joins one group per step, and each group blends the unit-65
 * table with the step's partner table. The same sets must go to write_inputs and expected_file, or
 * the two sides do not match.
 */
#include "support/expected_output.h"

namespace expected {

// Any unit but 66 and 65 selects s64, so pass only an input unit.
table& input_sets::of(int unit) { return unit == 66 ? s66 : unit == 65 ? s65 : s64; }
const table& input_sets::of(int unit) const { return unit == 66 ? s66 : unit == 65 ? s65 : s64; }

input_sets distinct_sets() {
  input_sets sets;
  // A record has at most 1521 values, under the stride of 2000, and r * 2000 + i peaks at 53521,
  // under the unit stride of 100000, so no two numerators meet.
  for (int unit : input_units) {
    // Integers below 2^24 divided by 16: every value exact, none repeated.
    sets.of(unit) = fixture::set_records(
        [unit](int r, int i) { return fixture::bits_of(static_cast<float>(unit * 100000 + r * 2000 + i) / 16.0f); });
  }
  return sets;
}

input_sets uniform_sets(std::uint32_t bits) {
  input_sets sets;
  for (int unit : input_units) sets.of(unit) = fixture::set_records([bits](int, int) { return bits; });
  return sets;
}

input_sets synthetic_sets() {
  input_sets sets;
  for (int unit : input_units) sets.of(unit) = fixture::synthetic_set(unit);
  return sets;
}

void write_inputs(const std::string& directory, const input_sets& sets) {
  for (int unit : input_units)
    fixture::write_file(directory + "/" + input_file_name(unit), fixture::framed_set(sets.of(unit)));
}

std::uint32_t blend(float w65, std::uint32_t a, float w_partner, std::uint32_t b) {
  // Two roundings to single precision, then the third: the tests are built
  // without contraction, like the programs.
  const float p = w65 * fixture::float_of(a);
  const float q = w_partner * fixture::float_of(b);
  const float r = p + q;
  return fixture::bits_of(r);
}

bytes expected_group(const deliverable& d, const output_kind& kind, const input_sets& sets, int n) {
  // n counts from 1; n = 0 wraps to a huge index, and at() throws.
  const step_row& step = d.steps.at(static_cast<std::size_t>(n - 1));
  const table& from_65 = sets.s65;
  const table& partner = sets.of(step.partner_unit);
  record values;
  for (int k = 0; k < kind.records_per_step; ++k) {
    // Turns a count from 1 into an index: with first_input_record 3, k = 0 reads index 2.
    const auto input_record = static_cast<std::size_t>(kind.first_input_record - 1 + k);
    for (int m = 0; m < kind.values; ++m) {
      const auto at = static_cast<std::size_t>(m);
      values.push_back(
          blend(step.w65, from_65.at(input_record).at(at), step.w_partner, partner.at(input_record).at(at)));
    }
  }
  return fixture::payload_of(values);
}

bytes expected_file(const deliverable& d, const output_kind& kind, const input_sets& sets) {
  bytes file;
  for (int n = 1; n <= static_cast<int>(d.steps.size()); ++n) fixture::append(file, expected_group(d, kind, sets, n));
  return file;
}

} // namespace expected
