/*
 * Turns values held as bit patterns into record files. set_records asks a callback for each value,
 * payload_of lays the values out as bytes, split puts a count on both sides of each part, and
 * write_file stores the result.
 */
#include "tools/input_writer.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace inputs {

namespace {

void append_word(bytes& to, std::uint32_t word) {
  // Taking the lowest byte first gives the same file on any host: 156 becomes 9c 00 00 00.
  for (int shift = 0; shift < 32; shift += 8) to.push_back(static_cast<unsigned char>(word >> shift));
}

constexpr std::uint32_t flag_bit = 0x80000000u;

} // namespace

int set_record_values(int file_record) {
  if (file_record <= 2) return 39;
  if (file_record <= 8) return 38;
  if (file_record <= 14) return 1521;
  return 39;
}

bytes payload_of(const record& values) {
  bytes out;
  out.reserve(values.size() * 4);
  for (std::uint32_t v : values) append_word(out, v);
  return out;
}

bytes framed(const bytes& payload) { return split({payload}); }
bytes framed(const record& values) { return framed(payload_of(values)); }

// Parts of 8 and 4 bytes get the counts 80000008, 8, 4 and 80000004 (hex). A part must stay under
// 2^31 bytes to leave the flag bit free.
bytes split(const std::vector<bytes>& parts) {
  bytes out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const auto length = static_cast<std::uint32_t>(parts[i].size());
    append_word(out, length | (i + 1 < parts.size() ? flag_bit : 0));
    append(out, parts[i]);
    append_word(out, length | (i > 0 ? flag_bit : 0));
  }
  return out;
}

std::vector<record> set_records(const std::function<std::uint32_t(int, int)>& value_of) {
  std::vector<record> records;
  for (int r = 1; r <= 26; ++r) {
    record values;
    for (int i = 1; i <= set_record_values(r); ++i) values.push_back(value_of(r, i));
    records.push_back(std::move(values));
  }
  return records;
}

bytes framed_set(const std::vector<record>& records) {
  bytes out;
  for (const record& r : records) append(out, framed(r));
  return out;
}

std::vector<record> synthetic_set(int unit) {
  return set_records([unit](int r, int i) {
    // With at most 1521 values per record, i / 2048 stays below 1, so within one set a record's
    // values stay below those of the next.
    const float value = static_cast<float>(unit) * 10.0f + static_cast<float>(r) + static_cast<float>(i) / 2048.0f;
    return bits_of(value * 1.1f);
  });
}

std::uint32_t bits_of(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}

float float_of(std::uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

void append(bytes& to, const bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

void write_file(const std::string& path, const bytes& content) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot create " + path);
  // Empty content skips fwrite, since data() may then be null.
  const bool ok = content.empty() || std::fwrite(content.data(), 1, content.size(), f) == content.size();
  // fclose is tested first, so the file is closed even after a failed write, and an error that
  // appears only when the buffer is flushed still throws.
  if (std::fclose(f) != 0 || !ok) throw std::runtime_error("cannot write " + path);
}

bytes read_file(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) throw std::runtime_error("cannot open " + path);
  bytes content;
  unsigned char chunk[65536];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) content.insert(content.end(), chunk, chunk + got);
  std::fclose(f);
  return content;
}

} // namespace inputs
