#include "blender/framed_read.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "blender/diagnostics.h"
#include "blender/record_format.h"
#include "blender/unit_table.h"

namespace tblend {

namespace {

// The read in progress. One instance for the layer; every read resets it, so
// nothing of a record survives the call that read it.
struct read_state {
  std::int64_t subrecord_length; // payload bytes of the current subrecord
  std::int64_t consumed;         // of those, bytes already transferred
  bool continues;                // another subrecord of this record follows
};

read_state state{};

// Reads exactly size bytes or ends the run: end of file is error 217, any
// other shortfall the host's error. The process has a single thread, so the
// stream is read without its lock.
void read_exactly(unit_connection& u, void* to, std::size_t size) {
  if (fread_unlocked(to, 1, size, u.stream) == size) return;
  fatal_io_error(std::ferror(u.stream) ? errno : layer_error::past_end_of_file);
}

std::uint32_t read_count(unit_connection& u) {
  unsigned char bytes[record_format::count_size];
  read_exactly(u, bytes, sizeof bytes);
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

// Moves forward over data that is not wanted, without reading it.
bool skip_forward(unit_connection& u, std::int64_t bytes) {
  u.last_transfer = transfer_direction::none;
  return std::fseek(u.stream, static_cast<long>(bytes), SEEK_CUR) == 0;
}

void begin_subrecord(unit_connection& u) {
  if (!state.continues) ++u.next_record;
  const std::uint32_t count = read_count(u);
  state.continues = (count & record_format::continuation_flag) != 0;
  state.subrecord_length = count & record_format::length_mask;
  state.consumed = 0;
}

// Passes over the unread payload of the current subrecord and its trailing
// count. Returns false when the seek is refused.
bool skip_record_rest(unit_connection& u) {
  if (state.consumed == state.subrecord_length) {
    read_count(u);
    return true;
  }
  return skip_forward(u, state.subrecord_length - state.consumed + record_format::count_size);
}

void finish_record(unit_connection& u) {
  if (!skip_record_rest(u)) fatal_io_error(errno);
  while (state.continues) {
    const std::uint32_t count = read_count(u);
    state.continues = (count & record_format::continuation_flag) != 0;
    if (!skip_forward(u, std::int64_t{count & record_format::length_mask} + record_format::count_size))
      fatal_io_error(errno);
  }
}

unit_connection& input_connection(int unit) {
  unit_connection* u = lookup_unit(unit);
  unit_connection& c = u ? *u : connect_unit_implicitly(unit, open_status::must_exist);
  await_writer(c);
  if (c.is_pipe) {
    c.next_record = 1;
    c.last_transfer = transfer_direction::none;
  } else {
    c.last_transfer = transfer_direction::read;
  }
  return c;
}

} // namespace

void read_framed_record(int unit, int count, void* destination) {
  set_operation_context({kind_read, unit, std::nullopt});
  unit_connection& u = input_connection(unit);
  state = read_state{};
  begin_subrecord(u);

  auto* to = static_cast<unsigned char*>(destination);
  std::int64_t want = std::int64_t{4} * count;
  // A list may take data from several subrecords of one record. An empty
  // subrecord that says more follow is passed like any other, so the list is
  // filled from the record's data or the read fails: never left part stale.
  while (state.consumed + want > state.subrecord_length) {
    if (!state.continues) {
      // The record is too short. Passing over its rest leaves the stream
      // where the record ends; whether that succeeds changes no report.
      (void)skip_record_rest(u);
      fatal_io_error(layer_error::past_end_of_record);
    }
    const std::int64_t part = state.subrecord_length - state.consumed;
    read_exactly(u, to, static_cast<std::size_t>(part));
    state.consumed += part;
    to += part;
    want -= part;
    read_count(u); // the subrecord is used up: only its trailing count is left
    begin_subrecord(u);
  }
  read_exactly(u, to, static_cast<std::size_t>(want));
  state.consumed += want;
  finish_record(u);
}

} // namespace tblend
