#include "blender/table_set.h"

#include <cstdint>
#include <cstring>

namespace tblend {

// Every store of a run. Written by the reading of the sets (staging buffers,
// rbuf, the blocks of 66, 65 and 64) and by the blend step (the res blocks,
// wbuf); see table_set.h for who reads what.
main_block co2bd366{}, co2bd365{}, co2bd364{}, co2bd3res{};
side_block co2bd266{}, co2bd265{}, co2bd264{}, co2bd2res{};
side_block co2bd466{}, co2bd465{}, co2bd464{}, co2bd4res{};

record_store<sgtmp_records, nlev> sgtmp_in{};
record_store<group_records, nlay> co21d_in{};
record_store<group_records, nmat> co2data_in{};
record_store<group_records, nlev> co21d3_in{};
record_store<group_records, nlev> co21d7_in{};
std::array<float, nmat> rbuf{};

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

// A whole matrix is moved by memmove, out of line, which the compiler leaves
// to the C library's wide vector moves; a memcpy of this known length would
// be expanded inline into a repeated 8-byte string move.
[[gnu::noinline]] void copy_matrix(float* to, const float* from) { std::memmove(to, from, sizeof(float) * nmat); }

// Four values as their bit patterns, and the same sixteen bytes seen as two
// pairs of values. The conversions move values through integer vector
// registers, which never alter a bit.
using four_values = std::uint32_t __attribute__((vector_size(16)));
using two_pairs = std::uint64_t __attribute__((vector_size(16)));

// Values first[0], first[1], second[0], second[1].
four_values load_pairs(const float* first, const float* second) {
  std::uint64_t low, high;
  std::memcpy(&low, first, sizeof low);
  std::memcpy(&high, second, sizeof high);
  return reinterpret_cast<four_values>(two_pairs{low, high});
}

void store_four(float* to, four_values v) { std::memcpy(to, &v, sizeof v); }

// Corners of the 4 x 4 tiles that cover a 39 x 39 matrix. The last tile
// overlaps the one before it by one row and column; the values they share
// are written twice with the same bits.
constexpr std::array<int, 10> tile_corners{0, 4, 8, 12, 16, 20, 24, 28, 32, nlev - 4};
static_assert(tile_corners[8] + 4 >= tile_corners[9] && tile_corners[9] + 4 == nlev, "the tiles must cover a matrix");

// Writes the transpose of the 4 x 4 tile whose corner is at from into the
// tile whose corner is at to. Rows of both matrices are nlev values long.
// Each half row is loaded once, two of them into each register, so that one
// shuffle of two registers yields a column.
void transpose_tile(const float* __restrict from, float* __restrict to) {
  const four_values left01 = load_pairs(from, from + nlev);
  const four_values left23 = load_pairs(from + 2 * nlev, from + 3 * nlev);
  const four_values right01 = load_pairs(from + 2, from + nlev + 2);
  const four_values right23 = load_pairs(from + 2 * nlev + 2, from + 3 * nlev + 2);
  store_four(to, __builtin_shufflevector(left01, left23, 0, 2, 4, 6));
  store_four(to + nlev, __builtin_shufflevector(left01, left23, 1, 3, 5, 7));
  store_four(to + 2 * nlev, __builtin_shufflevector(right01, right23, 0, 2, 4, 6));
  store_four(to + 3 * nlev, __builtin_shufflevector(right01, right23, 1, 3, 5, 7));
}

// Transposes the row of tiles that starts at from into the column of tiles
// that starts at to. The tiles are unrolled, so that each is addressed by
// constant offsets from the same two pointers.
void transpose_row_of_tiles(const float* __restrict from, float* __restrict to) {
#pragma GCC unroll 10
  for (const int j : tile_corners) transpose_tile(from + j, to + j * nlev);
}

// Held order is the transpose of file order, so both conversions are one
// transposition: value (a, b) of in is value (b, a) of out. Every position of
// out is written; in and out must not overlap.
void transpose_matrix(const float* __restrict in, float* __restrict out) {
  for (int i = 0; i < tile_corners.back(); i += 4) transpose_row_of_tiles(in + i * nlev, out + i);
  transpose_row_of_tiles(in + tile_corners.back() * nlev, out + tile_corners.back());
}

} // namespace

void file_to_held(const std::array<float, nmat>& file_order, float* held) { transpose_matrix(file_order.data(), held); }

void held_to_file(const float* held, std::array<float, nmat>& file_order) { transpose_matrix(held, file_order.data()); }

void place_staged_set(const resident_set& target) {
  for (int k = 1; k <= sgtmp_records; ++k) copy_values(sgtmp_record(target, k), sgtmp_in[k - 1].data(), nlev);
  for (int k = 1; k <= group_records; ++k) {
    copy_values(co21d_record(target, k), co21d_in[k - 1].data(), nlay);
    copy_matrix(co2data_matrix(target, k), co2data_in[k - 1].data());
    copy_values(co21d3_record(target, k), co21d3_in[k - 1].data(), nlev);
    copy_values(co21d7_record(target, k), co21d7_in[k - 1].data(), nlev);
  }
}

} // namespace tblend
