#include "blender/direct_write.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "blender/diagnostics.h"
#include "blender/unit_table.h"

namespace tblend {

namespace {

// Records of up to this size are gathered here and handed to the stream in
// one piece; it holds nothing between calls.
constexpr std::size_t record_buffer_size = 4096;
std::array<unsigned char, record_buffer_size> record_buffer;

// The source of all zero fill.
constexpr std::array<unsigned char, 512> zero_block{};

// The process has a single thread, so the stream is used without its lock.
void hand_to_stream(unit_connection& u, const void* bytes, std::size_t size) {
  if (fwrite_unlocked(bytes, 1, size, u.stream) != size) fatal_io_error(errno);
}

void seek_to(unit_connection& u, std::int64_t offset, int whence) {
  if (std::fseek(u.stream, static_cast<long>(offset), whence) != 0) fatal_io_error(errno);
}

// Places the stream at the start of record r and updates the record counts.
void position_at_record(unit_connection& u, std::int64_t r) {
  const std::int64_t length = u.record_length;
  if (r != u.next_record) {
    if (r > u.record_count + 1) {
      // The stream passes its buffered bytes to the file before it moves, so
      // the length measured includes everything written so far.
      seek_to(u, 0, SEEK_END);
      const long end = std::ftell(u.stream);
      if (end < 0) fatal_io_error(errno);
      u.record_count = end / length;
    }
    if (r > u.record_count + 1) {
      seek_to(u, (r - 1) * length - 1, SEEK_SET);
      hand_to_stream(u, zero_block.data(), 1);
      u.last_transfer = transfer_direction::write;
    } else {
      seek_to(u, (r - 1) * length, SEEK_SET);
      u.last_transfer = transfer_direction::none;
    }
  }
  u.next_record = r + 1;
  u.record_count = std::max(u.record_count, r);
}

void write_zero_fill(unit_connection& u, std::int64_t size) {
  while (size > 0) {
    const std::size_t piece = static_cast<std::size_t>(std::min<std::int64_t>(size, zero_block.size()));
    hand_to_stream(u, zero_block.data(), piece);
    size -= static_cast<std::int64_t>(piece);
  }
}

} // namespace

void write_direct_record(int unit, int record, const void* values, int count) {
  set_operation_context({kind_write, unit, std::nullopt});
  unit_connection* found = lookup_unit(unit);
  unit_connection& u = found ? *found : connect_unit_implicitly(unit, open_status::create_if_missing);
  if (u.access != access_kind::direct) fatal_io_error(layer_error::conflicting_specifiers);
  if (record < 0) fatal_io_error(layer_error::illegal_direct_operation);

  position_at_record(u, record == 0 ? u.next_record : record);
  // An update stream must be repositioned between a read and a write.
  if (u.last_transfer == transfer_direction::read) seek_to(u, 0, SEEK_CUR);
  u.last_transfer = transfer_direction::write;

  const std::int64_t size = std::int64_t{4} * count;
  if (size > u.record_length) fatal_io_error(layer_error::past_end_of_record);
  const auto bytes = static_cast<std::size_t>(size);
  if (bytes > record_buffer_size) {
    hand_to_stream(u, values, bytes);
  } else if (bytes > 0) {
    std::memcpy(record_buffer.data(), values, bytes);
    hand_to_stream(u, record_buffer.data(), bytes);
  }
  write_zero_fill(u, u.record_length - size);
}

} // namespace tblend
