#include "blender/blend_step.h"

#include <cstring>

#include "blender/diagnostics.h"
#include "blender/direct_write.h"
#include "blender/output_files.h"
#include "blender/table_set.h"

namespace tblend {

namespace {

// Four consecutive values, as the blend computes them: one instruction
// multiplies or adds all four lanes, each lane rounded to single precision.
using four_floats = float __attribute__((vector_size(16)));

four_floats load_four(const float* from) {
  four_floats v;
  std::memcpy(&v, from, sizeof v);
  return v;
}

void store_four(float* to, four_floats v) { std::memcpy(to, &v, sizeof v); }

// Each product is rounded on its own, then the sum, in every lane: the build
// forbids contraction into a fused multiply-add, and floats are not widened
// on x86-64.
void blend_four(const float* a, const float* b, float* r, four_floats w65, four_floats w_partner) {
  const four_floats from_65 = w65 * load_four(a);
  const four_floats from_partner = w_partner * load_four(b);
  store_four(r, from_65 + from_partner);
}

void blend_values(const float* __restrict a, const float* __restrict b, float* __restrict r, int count, float w65,
                  float w_partner) {
  // Eight vectors of four a turn, then one vector a turn, then the last values
  // one by one; every lane computes exactly what the scalar loop computes.
  const four_floats weight_65 = {w65, w65, w65, w65};
  const four_floats weight_partner = {w_partner, w_partner, w_partner, w_partner};
  int i = 0;
  for (; i + 32 <= count; i += 32)
#pragma GCC unroll 8
    for (int v = 0; v < 32; v += 4) blend_four(a + i + v, b + i + v, r + i + v, weight_65, weight_partner);
  for (; i + 4 <= count; i += 4) blend_four(a + i, b + i, r + i, weight_65, weight_partner);
  for (; i < count; ++i) {
    const float from_65 = w65 * a[i];
    const float from_partner = w_partner * b[i];
    r[i] = from_65 + from_partner;
  }
}

void blend_sets(const resident_set& a, const resident_set& b, const resident_set& r, const step_row& row) {
  blend_values(a.main.data(), b.main.data(), r.main.data(), main_block_values, row.w65, row.w_partner);
  blend_values(a.co21d3.data(), b.co21d3.data(), r.co21d3.data(), side_block_values, row.w65, row.w_partner);
  blend_values(a.co21d7.data(), b.co21d7.data(), r.co21d7.data(), side_block_values, row.w65, row.w_partner);
}

// Writes the records of one output kind of group n straight from the
// blended blocks, each recorded at the kind's statement line.
void write_group(const output_file& out, int n, float* (*record_of)(const resident_set&, int), statement_location at) {
  const resident_set blended = blended_blocks();
  for (int k = 1; k <= out.records_per_step; ++k) {
    record_statement(at);
    write_direct_record(out.unit, out.records_per_step * (n - 1) + k, record_of(blended, k), out.values_per_record);
  }
}

// The DATA records leave in file order: each matrix is converted into wbuf
// just before its write.
void write_matrices(const output_file& out, int n, statement_location at) {
  const resident_set blended = blended_blocks();
  for (int k = 1; k <= group_records; ++k) {
    held_to_file(co2data_matrix(blended, k), wbuf);
    record_statement(at);
    write_direct_record(out.unit, group_records * (n - 1) + k, wbuf.data(), nmat);
  }
}

statement_location location_of(const output_file& out, const step_row& row, std::string_view source_name) {
  return {source_name, row.write_line + out.line_offset};
}

} // namespace

void blend_step(const step_row& row, int n, std::string_view source_name) {
  const resident_set blended = blended_blocks();
  blend_sets(blocks_of_unit(65), blocks_of_unit(row.partner_unit), blended, row);

  const auto& [sgtmp, co21d, data, co21d3, co21d7] = output_files;
  write_group(sgtmp, n, sgtmp_record, location_of(sgtmp, row, source_name));
  write_group(co21d, n, co21d_record, location_of(co21d, row, source_name));
  write_matrices(data, n, location_of(data, row, source_name));
  write_group(co21d3, n, co21d3_record, location_of(co21d3, row, source_name));
  write_group(co21d7, n, co21d7_record, location_of(co21d7, row, source_name));
}

} // namespace tblend
