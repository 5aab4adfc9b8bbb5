// Writes the seed corpus of the fuzz target into the directory named by its
// argument, made when missing: unit-65 files that the fixture writer makes, valid and damaged in
// the ways the record format allows (split records, surplus and short records,
// files cut at every kind of place, unusual values).
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "support/fixture_writer.h"

namespace {

using fixture::bytes;
using fixture::record;

std::vector<record> valid_set() { return fixture::synthetic_set(65); }

bytes framed_records(const std::vector<record>& records, std::size_t count) {
  bytes out;
  for (std::size_t r = 0; r < count && r < records.size(); ++r) fixture::append(out, fixture::framed(records[r]));
  return out;
}

bytes slice(const bytes& b, std::size_t from, std::size_t to) { return bytes(b.begin() + from, b.begin() + to); }

// Every record split into subrecords at odd byte offsets, so that values
// straddle subrecords; the matrix records in three pieces.
bytes split_records() {
  bytes out;
  for (const record& r : valid_set()) {
    const bytes p = fixture::payload_of(r);
    if (p.size() > 1000)
      fixture::append(out, fixture::split({slice(p, 0, 2), slice(p, 2, 999), slice(p, 999, p.size())}));
    else
      fixture::append(out, fixture::split({slice(p, 0, 6), slice(p, 6, p.size())}));
  }
  return out;
}

// One value more in every record, and a 27th record that is never read.
bytes surplus_records() {
  std::vector<record> records = valid_set();
  for (record& r : records) r.push_back(fixture::bits_of(-1.5f));
  bytes out = fixture::framed_set(records);
  fixture::append(out, fixture::framed(records[0]));
  return out;
}

bytes short_record_3() {
  std::vector<record> records = valid_set();
  records[2].pop_back();
  return fixture::framed_set(records);
}

bytes cut_at(std::size_t size) {
  bytes b = fixture::framed_set(valid_set());
  b.resize(size);
  return b;
}

// The list of record 1 takes data across an empty subrecord that says more
// follow; record 2 has a first subrecord that alone holds more than its list.
bytes empty_and_long_subrecords() {
  std::vector<record> records = valid_set();
  const bytes p1 = fixture::payload_of(records[0]);
  bytes p2 = fixture::payload_of(records[1]);
  bytes out = fixture::split({slice(p1, 0, 40), {}, slice(p1, 40, p1.size())});
  p2.resize(p2.size() + 12, 0x7f);
  fixture::append(out, fixture::split({p2, bytes(8, 1), bytes(3, 2)}));
  for (std::size_t r = 2; r < records.size(); ++r) fixture::append(out, fixture::framed(records[r]));
  return out;
}

// NaNs (quiet and signalling), infinities, subnormals, zeros of both signs and
// the extremes, spread over the set.
bytes unusual_values() {
  const std::uint32_t specials[] = {0x7fc00000u, 0x7fa00001u, 0xff800000u, 0x7f800000u, 0x00000001u,
                                    0x807fffffu, 0x00000000u, 0x80000000u, 0x7f7fffffu, 0x00800000u};
  std::vector<record> records = valid_set();
  std::size_t n = 0;
  for (record& r : records)
    for (std::size_t i = 0; i < r.size(); i += 7) r[i] = specials[n++ % std::size(specials)];
  return fixture::framed_set(records);
}

// The last subrecord of the file says that another follows.
bytes dangling_continuation() {
  bytes b = fixture::framed_set(valid_set());
  const std::size_t last = b.size() - (39 * 4 + 8);
  b[last + 3] |= 0x80;
  return b;
}

bytes stray_bytes() {
  bytes b = fixture::framed_set(valid_set());
  b.insert(b.end(), {1, 2, 3});
  return b;
}

bytes empty_first_record() {
  bytes out = fixture::framed(bytes{});
  fixture::append(out, fixture::framed_set(valid_set()));
  return out;
}

bytes huge_count() { return {0xff, 0xff, 0xff, 0x7f, 1, 2, 3, 4}; }

void write_seed(const std::string& directory, const std::string& name, const bytes& content) {
  fixture::write_file(directory + "/" + name, content);
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const std::size_t set_size = fixture::framed_set(valid_set()).size();
  try {
    std::filesystem::create_directories(dir);
    write_seed(dir, "valid-set", fixture::framed_set(valid_set()));
    write_seed(dir, "split-records", split_records());
    write_seed(dir, "surplus-records", surplus_records());
    write_seed(dir, "short-record-3", short_record_3());
    write_seed(dir, "ends-after-record-25", framed_records(valid_set(), 25));
    write_seed(dir, "ends-inside-payload", cut_at(2 * 164 + 6 * 160 + 100));
    write_seed(dir, "ends-inside-trailing-count", cut_at(set_size - 2));
    write_seed(dir, "empty-file", {});
    write_seed(dir, "empty-and-long-subrecords", empty_and_long_subrecords());
    write_seed(dir, "unusual-values", unusual_values());
    write_seed(dir, "dangling-continuation", dangling_continuation());
    write_seed(dir, "stray-bytes", stray_bytes());
    write_seed(dir, "empty-first-record", empty_first_record());
    write_seed(dir, "huge-count", huge_count());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
  return 0;
}
