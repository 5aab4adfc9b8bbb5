// The I/O floor of a deliverable: reads the same three inputs and writes the
// same five output files, byte for byte, with as little work as a program can
// do and still produce them. The benchmark measures each deliverable against
// it. Run it as "tblend-io-floor DELIVERABLE" in the deliverable's working
// directory; it takes the step table and the period label from the
// deliverable's own preset.
//
// Each input is taken in with one read of the whole file; each value is
// blended once, at the vector width of the deliverables' own blend, straight
// from the input record into its place in the output file's image; each
// output file is then passed to the system in pieces of its stream buffer
// size (the file's st_blksize, as a host stream would use). Only unsplit
// inputs whose records have the expected lengths are accepted: the benchmark
// writes its own inputs, and the floor need not handle more.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "blender/output_files.h"
#include "blender/table_set.h"
#include "presets/presets.h"

namespace {

using tblend::output_files;

constexpr int max_steps = 16;
constexpr std::size_t input_capacity = 16384; // floats: a set with its framing takes 9,952

// The three inputs as read, framing included, in the unit order 66, 65, 64.
float input_image[3][input_capacity];
// Where each input record's values start, by input and file record (0 to 25).
const float* record_values[3][tblend::set_records];

// The five output files as they will be on disk, in writing order.
constexpr std::size_t values_per_step(int f) {
  return static_cast<std::size_t>(output_files[f].values_per_record * output_files[f].records_per_step);
}
float output_image[5][max_steps * tblend::group_records * tblend::nmat];

[[noreturn]] void fail(const char* what, const char* name) {
  std::fprintf(stderr, "tblend-io-floor: %s: %s\n", what, name);
  std::exit(1);
}

const tblend::build_preset* preset_named(std::string_view name) {
  static const tblend::build_preset* const presets[] = {
      &preset_2015_2041, &preset_2020_2041, &preset_2030_2060, &preset_2045_2071,
      &preset_2065_2100, &preset_2079_2100, &preset_1983_2005, &preset_1983_2005_trial,
  };
  for (const tblend::build_preset* p : presets)
    if (p->deliverable_name == name) return p;
  return nullptr;
}

int input_index(int unit) { return unit == 66 ? 0 : unit == 65 ? 1 : 2; }

void read_input(int unit) {
  char variable[16], default_path[16];
  std::snprintf(variable, sizeof variable, "FOR%03d", unit);
  std::snprintf(default_path, sizeof default_path, "fort.%d", unit);
  const char* path = std::getenv(variable) ? std::getenv(variable) : default_path;

  const int fd = open(path, O_RDONLY);
  if (fd < 0) fail("cannot open", path);
  float* image = input_image[input_index(unit)];
  const ssize_t got = read(fd, image, sizeof input_image[0]);
  close(fd);

  // Walks the framing: count, values, count, record after record.
  std::size_t at = 0;
  for (int r = 1; r <= tblend::set_records; ++r) {
    const int values = r <= 2 ? tblend::nlev : r <= 8 ? tblend::nlay : r <= 14 ? tblend::nmat : tblend::nlev;
    const std::uint32_t expected = 4u * static_cast<std::uint32_t>(values);
    std::uint32_t head = 0, tail = 0;
    if (got < 0 || static_cast<std::size_t>(got) < 4 * (at + 2) + expected) fail("short input", path);
    std::memcpy(&head, image + at, 4);
    std::memcpy(&tail, image + at + 1 + expected / 4, 4);
    if (head != expected || tail != expected) fail("not an unsplit reference set", path);
    record_values[input_index(unit)][r - 1] = image + at + 1;
    at += 2 + expected / 4;
  }
}

// The blend at the width of the deliverables' own: four lanes a vector, each
// product and the sum rounded to single precision, eight vectors a turn.
using four_floats = float __attribute__((vector_size(16)));

void blend_four(const float* a, const float* b, float* r, four_floats w65, four_floats w_partner) {
  four_floats x, y;
  std::memcpy(&x, a, sizeof x);
  std::memcpy(&y, b, sizeof y);
  const four_floats from_65 = w65 * x;
  const four_floats from_partner = w_partner * y;
  const four_floats sum = from_65 + from_partner;
  std::memcpy(r, &sum, sizeof sum);
}

void blend(const float* __restrict a, const float* __restrict b, float* __restrict r, int count, float w65,
           float w_partner) {
  const four_floats w = {w65, w65, w65, w65}, v = {w_partner, w_partner, w_partner, w_partner};
  int i = 0;
  for (; i + 32 <= count; i += 32)
#pragma GCC unroll 8
    for (int j = 0; j < 32; j += 4) blend_four(a + i + j, b + i + j, r + i + j, w, v);
  for (; i + 4 <= count; i += 4) blend_four(a + i, b + i, r + i, w, v);
  for (; i < count; ++i) {
    const float from_65 = w65 * a[i];
    const float from_partner = w_partner * b[i];
    r[i] = from_65 + from_partner;
  }
}

// Blends step n's records of every file into the file images.
void blend_step(const tblend::step_row& row, int n) {
  const float* const* a = record_values[input_index(65)];
  const float* const* b = record_values[input_index(row.partner_unit)];
  int first_record = 0; // of the file's group, counted through the set from 0
  for (int f = 0; f < 5; ++f) {
    const int records = output_files[f].records_per_step;
    const int values = output_files[f].values_per_record;
    float* out = output_image[f] + static_cast<std::size_t>(n - 1) * values_per_step(f);
    for (int k = 0; k < records; ++k)
      blend(a[first_record + k], b[first_record + k], out + k * values, values, row.w65, row.w_partner);
    first_record += records;
  }
}

void write_output(int f, std::string_view label, std::size_t steps) {
  char name[64];
  std::snprintf(name, sizeof name, "co2_%.*s_%.*s.bin", static_cast<int>(output_files[f].kind_token.size()),
                output_files[f].kind_token.data(), static_cast<int>(label.size()), label.data());
  const int fd = open(name, O_WRONLY | O_CREAT, 0666);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0) fail("cannot open", name);
  const std::size_t piece = info.st_blksize > 0 ? static_cast<std::size_t>(info.st_blksize) : BUFSIZ;

  const auto* bytes = reinterpret_cast<const unsigned char*>(output_image[f]);
  const std::size_t size = 4 * values_per_step(f) * steps;
  for (std::size_t done = 0; done < size;) {
    const std::size_t want = size - done < piece ? size - done : piece;
    const ssize_t wrote = write(fd, bytes + done, want);
    if (wrote <= 0) fail("cannot write", name);
    done += static_cast<std::size_t>(wrote);
  }
}

} // namespace

int main(int argc, char** argv) {
  const tblend::build_preset* preset = argc == 2 ? preset_named(argv[1]) : nullptr;
  if (!preset) fail("usage: tblend-io-floor DELIVERABLE; unknown deliverable", argc == 2 ? argv[1] : "none");
  if (preset->step_table.size() > max_steps) fail("too many steps", argv[1]);

  for (int unit : tblend::input_units) read_input(unit);
  int n = 0;
  for (const tblend::step_row& row : preset->step_table) blend_step(row, ++n);
  for (int f = 0; f < 5; ++f) write_output(f, preset->period_label, preset->step_table.size());
  return 0;
}
