/*
 * Reads one reference set in file order, each group whole into its staging buffer; the target
 * blocks are touched only after the last of the 26 reads has returned.
 */
#include "blender/reference_sets.h"

#include "blender/diagnostics.h"
#include "blender/framed_read.h"

namespace tblend {

namespace {

// The buffer's type sets the record length: 38 values for co21d, 39 for the other vectors.
template <std::size_t Records, std::size_t Values>
void read_group(int unit, std::array<std::array<float, Values>, Records>& records, statement_location at) {
  for (auto& record : records) {
    record_statement(at);
    read_framed_record(unit, static_cast<int>(Values), record.data());
  }
}

void read_matrices(int unit, statement_location at) {
  for (auto& matrix : co2data_in) {
    record_statement(at);
    read_framed_record(unit, nmat, rbuf.data());
    // rbuf sits between because the transposition cannot run in place.
    file_to_held(rbuf, matrix.data());
  }
}

} // namespace

void read_reference_set(int unit, resident_set target, std::string_view source_name,
                        const std::array<int, 5>& group_lines) {
  read_group(unit, sgtmp_in, {source_name, group_lines[0]});
  read_group(unit, co21d_in, {source_name, group_lines[1]});
  read_matrices(unit, {source_name, group_lines[2]});
  read_group(unit, co21d3_in, {source_name, group_lines[3]});
  read_group(unit, co21d7_in, {source_name, group_lines[4]});
  place_staged_set(target);
}

} // namespace tblend
