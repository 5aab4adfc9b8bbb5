// The table-set model: dimensions, the order in which a set's records are
// held in memory, and every store that holds a set during a run.
#pragma once

#include <array>

namespace tblend {

// Dimensions, fixed at build time and equal in every deliverable.
inline constexpr int nlev = 39;          // values of a vector record; side of a matrix
inline constexpr int nlay = nlev - 1;    // values of a co21d record
inline constexpr int nmat = nlev * nlev; // values of a co2data record

inline constexpr int sgtmp_records = 2;
inline constexpr int group_records = 6; // records of co21d, co2data, co21d3 and co21d7
inline constexpr int set_records = sgtmp_records + 4 * group_records;
inline constexpr int set_values = sgtmp_records * nlev + group_records * (nlay + nmat + 2 * nlev);

// Layout of a main block: six matrices, six co21d vectors, two sgtmp vectors.
inline constexpr int co21d_base = group_records * nmat;
inline constexpr int sgtmp_base = co21d_base + group_records * nlay;
inline constexpr int main_block_values = sgtmp_base + sgtmp_records * nlev;
inline constexpr int side_block_values = group_records * nlev; // a co21d3 or co21d7 block
static_assert(set_records == 26 && set_values == 9900);
static_assert(main_block_values == 9432 && side_block_values == 234);

// Record k (1 to 6) of a six-record group is held as member member_order(k)
// of its block; member m holds record record_of_member(m).
inline constexpr std::array<int, group_records> member_order_table{3, 1, 5, 4, 2, 6};
inline constexpr std::array<int, group_records> record_of_member_table{2, 5, 1, 4, 3, 6};
constexpr int member_order(int k) { return member_order_table[k - 1]; }
constexpr int record_of_member(int m) { return record_of_member_table[m - 1]; }

// Element positions (from 0) within a block of record k, value i (from 1) of
// a vector, or value (a, b) of a matrix: run a, position b, file value
// number 39(a-1) + b. A matrix is held transposed.
constexpr int held_matrix_position(int a, int b) { return (a - 1) + nlev * (b - 1); }
constexpr int co2data_element(int k, int a, int b) { return nmat * (member_order(k) - 1) + held_matrix_position(a, b); }
constexpr int co21d_element(int k, int i) { return co21d_base + nlay * (member_order(k) - 1) + (i - 1); }
constexpr int sgtmp_element(int k, int i) { return sgtmp_base + nlev * (k - 1) + (i - 1); }
constexpr int side_element(int k, int i) { return nlev * (member_order(k) - 1) + (i - 1); }

using main_block = std::array<float, main_block_values>;
using side_block = std::array<float, side_block_values>;
template <int Records, int Values> using record_store = std::array<std::array<float, Values>, Records>;

// The three blocks that hold one table set.
struct resident_set {
  main_block& main; // co2data, co21d and sgtmp
  side_block& co21d3;
  side_block& co21d7;
};

// Resident blocks. The reading of the sets writes the blocks of units 66, 65
// and 64 once; the blend step reads them and overwrites the "res" blocks at
// every step. All are static, zero at start and live until the process ends.
extern main_block co2bd366, co2bd365, co2bd364, co2bd3res;
extern side_block co2bd266, co2bd265, co2bd264, co2bd2res;
extern side_block co2bd466, co2bd465, co2bd464, co2bd4res;

// Staging buffers, in file record order; matrices in held order. The reading
// of the sets overwrites them for each set in turn. rbuf holds the matrix
// record just read, in file order.
extern record_store<sgtmp_records, nlev> sgtmp_in;
extern record_store<group_records, nlay> co21d_in;
extern record_store<group_records, nmat> co2data_in;
extern record_store<group_records, nlev> co21d3_in;
extern record_store<group_records, nlev> co21d7_in;
extern std::array<float, nmat> rbuf;

// One DATA record in file order, converted from the blended set just before
// it is written. The other records of a step are written straight from the
// blended blocks, so they need no output buffer of their own.
extern std::array<float, nmat> wbuf;

// The blocks of a reference set by its unit (66, 65 or 64), and the blended set.
resident_set blocks_of_unit(int unit);
resident_set blended_blocks();

// Record k of each group within a set's blocks: a vector in file order, a
// matrix in held order. Record k of a six-record group is member
// member_order(k).
inline float* sgtmp_record(const resident_set& set, int k) { return &set.main[sgtmp_element(k, 1)]; }
inline float* co21d_record(const resident_set& set, int k) { return &set.main[co21d_element(k, 1)]; }
inline float* co2data_matrix(const resident_set& set, int k) { return &set.main[co2data_element(k, 1, 1)]; }
inline float* co21d3_record(const resident_set& set, int k) { return &set.co21d3[side_element(k, 1)]; }
inline float* co21d7_record(const resident_set& set, int k) { return &set.co21d7[side_element(k, 1)]; }

// Matrix conversions between file order and held order. Both copy the four
// bytes of every value unchanged; source and target must not overlap.
void file_to_held(const std::array<float, nmat>& file_order, float* held);
void held_to_file(const float* held, std::array<float, nmat>& file_order);

// Places the set standing in the staging buffers into its three blocks.
void place_staged_set(const resident_set& target);

} // namespace tblend
