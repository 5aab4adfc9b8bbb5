#include "blender/table_set.h"

#include <cstring>

namespace tblend {

// Every store of a run. Written by the reading of the sets (staging buffers,
// rbuf, the blocks of 66, 65 and 64) and by the blend step (the res blocks,
// the output buffers, wbuf); see table_set.h for who reads what.
main_block co2bd366{}, co2bd365{}, co2bd364{}, co2bd3res{};
side_block co2bd266{}, co2bd265{}, co2bd264{}, co2bd2res{};
side_block co2bd466{}, co2bd465{}, co2bd464{}, co2bd4res{};

record_store<sgtmp_records, nlev> sgtmp_in{};
record_store<group_records, nlay> co21d_in{};
record_store<group_records, nmat> co2data_in{};
record_store<group_records, nlev> co21d3_in{};
record_store<group_records, nlev> co21d7_in{};
std::array<float, nmat> rbuf{};

record_store<sgtmp_records, nlev> sgtmp_out{};
record_store<group_records, nlay> co21d_out{};
record_store<group_records, nmat> co2data_out{};
record_store<group_records, nlev> co21d3_out{};
record_store<group_records, nlev> co21d7_out{};
std::array<float, nmat> wbuf{};

resident_set blocks_of_unit(int unit) {
  switch (unit) {
  case 66:
    return {co2bd366, co2bd266, co2bd466};
  case 65:
    return {co2bd365, co2bd265, co2bd465};
  default:
    return {co2bd364, co2bd264, co2bd464};
  }
}

resident_set blended_blocks() { return {co2bd3res, co2bd2res, co2bd4res}; }

namespace {

// Values are moved as bytes so that no NaN payload can be touched by a float
// load or store.
void copy_values(float* to, const float* from, int count) {
  std::memcpy(to, from, sizeof(float) * static_cast<unsigned>(count));
}

} // namespace

void file_to_held(const std::array<float, nmat>& file_order, std::array<float, nmat>& held) {
  int m = 0;
  for (int a = 1; a <= nlev; ++a)
    for (int b = 1; b <= nlev; ++b) copy_values(&held[held_matrix_position(a, b)], &file_order[m++], 1);
}

void held_to_file(const std::array<float, nmat>& held, std::array<float, nmat>& file_order) {
  int m = 0;
  for (int a = 1; a <= nlev; ++a)
    for (int b = 1; b <= nlev; ++b) copy_values(&file_order[m++], &held[held_matrix_position(a, b)], 1);
}

void place_staged_set(resident_set target) {
  for (int k = 1; k <= sgtmp_records; ++k) copy_values(&target.main[sgtmp_element(k, 1)], sgtmp_in[k - 1].data(), nlev);
  for (int k = 1; k <= group_records; ++k) {
    copy_values(&target.main[co21d_element(k, 1)], co21d_in[k - 1].data(), nlay);
    copy_values(&target.main[co2data_element(k, 1, 1)], co2data_in[k - 1].data(), nmat);
    copy_values(&target.co21d3[side_element(k, 1)], co21d3_in[k - 1].data(), nlev);
    copy_values(&target.co21d7[side_element(k, 1)], co21d7_in[k - 1].data(), nlev);
  }
}

void take_out_set(const resident_set& source) {
  for (int k = 1; k <= sgtmp_records; ++k)
    copy_values(sgtmp_out[k - 1].data(), &source.main[sgtmp_element(k, 1)], nlev);
  for (int k = 1; k <= group_records; ++k) {
    copy_values(co21d_out[k - 1].data(), &source.main[co21d_element(k, 1)], nlay);
    copy_values(co2data_out[k - 1].data(), &source.main[co2data_element(k, 1, 1)], nmat);
    copy_values(co21d3_out[k - 1].data(), &source.co21d3[side_element(k, 1)], nlev);
    copy_values(co21d7_out[k - 1].data(), &source.co21d7[side_element(k, 1)], nlev);
  }
}

} // namespace tblend
