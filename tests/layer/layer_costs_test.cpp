// What the layer costs per record, counted rather than timed: the stream
// calls it makes for each read and write, and the memory it allocates.
//
// The stream calls are counted by linking this program with the linker's
// symbol wrapping for fread_unlocked, fwrite_unlocked, fseek and ftell, which reroutes every
// call of the layer through the counters below. Allocations are counted by
// replacing malloc and its kin, which also sees operator new and the C
// library's own stream buffers; that replacement would defeat the address
// sanitizer, so it is left out of the sanitized build.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "blender/direct_write.h"
#include "blender/framed_read.h"
#include "blender/unit_table.h"
#include "layer_support.h"

namespace {

// One counted stream call, as text: "read 156 to list+0", "seek +8",
// "write 4 zeros".
std::string call_log;
bool counting = false;
const void* list_start = nullptr;   // the destination of the read being counted
const void* values_start = nullptr; // the values of the write being counted

// Called only while counting: forming the text allocates.
void note(const std::string& call) {
  if (!call_log.empty()) call_log += "; ";
  call_log += call;
}

std::string source_of(const void* data, std::size_t size) {
  if (data == values_start) return "values";
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i)
    if (bytes[i] != 0) return "copy";
  return "zeros";
}

} // namespace

extern "C" {
std::size_t __real_fread_unlocked(void* to, std::size_t size, std::size_t count, std::FILE* stream);
std::size_t __real_fwrite_unlocked(const void* from, std::size_t size, std::size_t count, std::FILE* stream);
int __real_fseek(std::FILE* stream, long offset, int whence);
long __real_ftell(std::FILE* stream);

std::size_t __wrap_fread_unlocked(void* to, std::size_t size, std::size_t count, std::FILE* stream) {
  if (!counting) return __real_fread_unlocked(to, size, count, stream);
  const auto offset = reinterpret_cast<std::uintptr_t>(to) - reinterpret_cast<std::uintptr_t>(list_start);
  if (size * count == 4)
    note("read 4");
  else
    note("read " + std::to_string(size * count) + " to list+" + std::to_string(offset));
  return __real_fread_unlocked(to, size, count, stream);
}

std::size_t __wrap_fwrite_unlocked(const void* from, std::size_t size, std::size_t count, std::FILE* stream) {
  if (counting) note("write " + std::to_string(size * count) + " " + source_of(from, size * count));
  return __real_fwrite_unlocked(from, size, count, stream);
}

int __wrap_fseek(std::FILE* stream, long offset, int whence) {
  if (!counting) return __real_fseek(stream, offset, whence);
  if (whence == SEEK_CUR)
    note("seek +" + std::to_string(offset));
  else if (whence == SEEK_SET)
    note("seek to " + std::to_string(offset));
  else
    note("seek to end" + (offset ? " " + std::to_string(offset) : std::string()));
  return __real_fseek(stream, offset, whence);
}

long __wrap_ftell(std::FILE* stream) {
  if (counting) note("tell");
  return __real_ftell(stream);
}
}

#ifndef TBLEND_SANITIZE
// Every allocation of the process while allocations_counting is set.
namespace {
bool allocations_counting = false;
long allocations = 0;
void count_allocation() {
  if (allocations_counting) ++allocations;
}
} // namespace

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* old, std::size_t size);
void __libc_free(void* memory);

void* malloc(std::size_t size) {
  count_allocation();
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
  count_allocation();
  return __libc_calloc(count, size);
}
void* realloc(void* old, std::size_t size) {
  count_allocation();
  return __libc_realloc(old, size);
}
void free(void* memory) { __libc_free(memory); }
}
#endif

namespace layer_test {
namespace {

using fixture::bytes;
using fixture::framed;
using fixture::split;

const bytes a39 = bytes_of(values_from(0x3f800000u, 39));
const bytes a40 = bytes_of(values_from(0x3f800000u, 40));
const bytes m1521 = bytes_of(values_from(0x41000000u, 1521));

class layer_costs_test : public layer_fixture {
protected:
  void TearDown() override {
    counting = false;
    layer_fixture::TearDown();
  }
};

// The stream calls of one read of count values from a file holding content.
std::string calls_of_read(const bytes& content, int count) {
  put_file("fort.66", content);
  bytes list(4 * static_cast<std::size_t>(count));
  list_start = list.data();
  call_log.clear();
  counting = true;
  tblend::read_framed_record(66, count, list.data());
  counting = false;
  tblend::close_all_units();
  return call_log;
}

TEST_F(layer_costs_test, a_read_takes_its_list_in_one_piece_and_seeks_over_the_rest) {
  const struct {
    const char* name;
    bytes content;
    int count;
    std::string calls;
  } cases[] = {
      {"a record of exactly its list", framed(a39), 39, "read 4; read 156 to list+0; read 4"},
      {"a matrix record", framed(m1521), 1521, "read 4; read 6084 to list+0; read 4"},
      {"one value of surplus", framed(a40), 39, "read 4; read 156 to list+0; seek +8"},
      {"three subrecords, the first filling the list", split({a40, zeros(8), zeros(12)}), 39,
       "read 4; read 156 to list+0; seek +8; read 4; seek +12; read 4; seek +16"},
      {"a value straddling two subrecords", split({front(a39, 78), slice(a39, 78, 156)}), 39,
       "read 4; read 78 to list+0; read 4; read 4; read 78 to list+78; read 4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.calls, calls_of_read(c.content, c.count));
  }
}

TEST_F(layer_costs_test, a_write_hands_its_record_on_whole_and_moves_only_out_of_order) {
  const bytes v39 = bytes_of(values_from(0x3f800000u, 39));
  const bytes v38 = bytes_of(values_from(0x3f800000u, 38));
  const bytes v1521 = bytes_of(values_from(0x41000000u, 1521));
  const bytes none;
  const struct {
    const char* name;
    std::size_t existing; // bytes of the file before the open
    std::int64_t record_length;
    int earlier_records; // written in order before the counted write
    int record;
    const bytes& values;
    std::string calls;
  } cases[] = {
      {"the next record", 0, 156, 1, 2, v39, "write 156 copy"},
      {"a short record", 0, 156, 0, 1, v38, "write 152 copy; write 4 zeros"},
      {"a record without values", 0, 156, 0, 1, none, "write 156 zeros"},
      {"a long record", 0, 6084, 1, 2, v1521, "write 6084 values"},
      {"a long record without values", 0, 6084, 0, 1, none,
       "write 512 zeros; write 512 zeros; write 512 zeros; write 512 zeros; write 512 zeros; write 512 zeros; "
       "write 512 zeros; write 512 zeros; write 512 zeros; write 512 zeros; write 512 zeros; write 452 zeros"},
      {"record 5 of an empty file", 0, 156, 0, 5, v39, "seek to end; tell; seek to 623; write 1 zeros; write 156 copy"},
      {"record 3 after a file of 2", 312, 156, 0, 3, v39, "seek to 312; write 156 copy"},
      {"record 2 of 10", 1560, 156, 0, 2, v39, "seek to 156; write 156 copy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put_file("out.bin", bytes(c.existing, 0x55));
    tblend::open_direct_unit(71, "out.bin", c.record_length);
    const int count = static_cast<int>(c.values.size() / 4);
    for (int r = 1; r <= c.earlier_records; ++r) tblend::write_direct_record(71, r, c.values.data(), count);
    values_start = c.values.data();
    call_log.clear();
    counting = true;
    tblend::write_direct_record(71, c.record, c.values.data(), count);
    counting = false;
    EXPECT_EQ(c.calls, call_log);
    tblend::close_all_units();
  }
}

#ifndef TBLEND_SANITIZE

// Allocations made while body runs.
template <typename F> long allocations_of(F body) {
  allocations = 0;
  allocations_counting = true;
  body();
  allocations_counting = false;
  return allocations;
}

TEST_F(layer_costs_test, reading_allocates_only_when_the_unit_is_connected) {
  put_file("fort.66", fixture::framed_set(fixture::synthetic_set(66)));
  static float list[1521];
  const long at_first_read = allocations_of([] { tblend::read_framed_record(66, 39, list); });
  const long later = allocations_of([] {
    for (int r = 2; r <= 26; ++r) tblend::read_framed_record(66, fixture::set_record_values(r), list);
  });
  RecordProperty("allocations_at_first_read", static_cast<int>(at_first_read));
  EXPECT_GT(at_first_read, 0) << "the allocations were not counted at all";
  EXPECT_EQ(later, 0) << "25 further reads allocated";
}

TEST_F(layer_costs_test, writing_allocates_only_when_the_unit_is_opened) {
  static float values[1521];
  const long at_open = allocations_of([] {
    tblend::open_direct_unit(73, "co2_DATA_x.bin", 6084);
    tblend::write_direct_record(73, 1, values, 1521);
  });
  const long later = allocations_of([] {
    for (int r = 2; r <= 40; ++r) tblend::write_direct_record(73, r, values, 1521);
    tblend::write_direct_record(73, 60, values, 38); // an extension with zero fill
    tblend::write_direct_record(73, 3, values, 0);   // a rewrite, all zero fill
  });
  RecordProperty("allocations_at_open", static_cast<int>(at_open));
  EXPECT_GT(at_open, 0) << "the allocations were not counted at all";
  EXPECT_EQ(later, 0) << "41 further writes allocated";
}

#else

TEST_F(layer_costs_test, allocations_are_counted_only_without_the_sanitizer) {
  GTEST_SKIP() << "replacing malloc would defeat the address sanitizer";
}

#endif

} // namespace
} // namespace layer_test
