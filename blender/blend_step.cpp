#include "blender/blend_step.h"

#include "blender/diagnostics.h"
#include "blender/direct_write.h"
#include "blender/output_files.h"
#include "blender/table_set.h"

namespace tblend {

namespace {

void blend_sets(const resident_set& a, const resident_set& b, const resident_set& r, const step_row& row) {
  blend_values(a.main.data(), b.main.data(), r.main.data(), main_block_values, row.w65, row.w_partner);
  blend_values(a.co21d3.data(), b.co21d3.data(), r.co21d3.data(), side_block_values, row.w65, row.w_partner);
  blend_values(a.co21d7.data(), b.co21d7.data(), r.co21d7.data(), side_block_values, row.w65, row.w_partner);
}

// Writes the records of one output kind of group n, each recorded at the
// kind's statement line.
template <std::size_t Records, std::size_t Values>
void write_group(const output_file& out, int n, const std::array<std::array<float, Values>, Records>& records,
                 statement_location at) {
  int record = static_cast<int>(Records) * (n - 1);
  for (const auto& values : records) {
    record_statement(at);
    write_direct_record(out.unit, ++record, values.data(), static_cast<int>(Values));
  }
}

void write_matrices(const output_file& out, int n, statement_location at) {
  int record = group_records * (n - 1);
  for (const auto& matrix : co2data_out) {
    held_to_file(matrix, wbuf);
    record_statement(at);
    write_direct_record(out.unit, ++record, wbuf.data(), nmat);
  }
}

statement_location location_of(const output_file& out, const step_row& row, std::string_view source_name) {
  return {source_name, row.write_line + out.line_offset};
}

} // namespace

void blend_values(const float* __restrict a, const float* __restrict b, float* __restrict r, int count, float w65,
                  float w_partner) {
  // Each product is rounded on its own, then the sum: the build forbids
  // contraction into a fused multiply-add, and floats are not widened on x86-64.
  for (int i = 0; i < count; ++i) {
    const float from_65 = w65 * a[i];
    const float from_partner = w_partner * b[i];
    r[i] = from_65 + from_partner;
  }
}

void blend_step(const step_row& row, int n, std::string_view source_name) {
  const resident_set blended = blended_blocks();
  blend_sets(blocks_of_unit(65), blocks_of_unit(row.partner_unit), blended, row);
  take_out_set(blended);

  const auto& [sgtmp, co21d, data, co21d3, co21d7] = output_files;
  write_group(sgtmp, n, sgtmp_out, location_of(sgtmp, row, source_name));
  write_group(co21d, n, co21d_out, location_of(co21d, row, source_name));
  write_matrices(data, n, location_of(data, row, source_name));
  write_group(co21d3, n, co21d3_out, location_of(co21d3, row, source_name));
  write_group(co21d7, n, co21d7_out, location_of(co21d7, row, source_name));
}

} // namespace tblend
