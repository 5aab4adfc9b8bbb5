#include "expected_run.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>

#include "fuzz_preset.h"

namespace fuzz {

namespace {

constexpr std::uint32_t continued = 0x80000000u;
constexpr int end_of_file = 217;
constexpr int end_of_record = 219;
constexpr int refused_seek = ESPIPE;

// A position in the unit-65 bytes that reads as a host stream does: a read of
// n bytes succeeds only when all n lie before the end; a skip may pass the
// end, but a pipe refuses every skip.
struct cursor {
  const fixture::bytes& content;
  bool piped;
  std::uint64_t at = 0;

  bool take(std::uint64_t n, unsigned char* to) {
    if (at > content.size() || content.size() - at < n) return false;
    for (std::uint64_t i = 0; i < n; ++i) to[i] = content[at + i];
    at += n;
    return true;
  }
  std::optional<std::uint32_t> word() {
    unsigned char b[4];
    if (!take(4, b)) return std::nullopt;
    return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
  }
  bool skip(std::uint64_t n) {
    if (piped) return false;
    at += n;
    return true;
  }
};

// One subrecord as its leading count describes it.
struct subrecord {
  std::uint64_t length = 0;
  std::uint64_t consumed = 0;
  bool continues = false;
};

std::optional<subrecord> begin(cursor& in) {
  const auto count = in.word();
  if (!count) return std::nullopt;
  return subrecord{*count & ~continued, 0, (*count & continued) != 0};
}

// Passes the unread payload and the trailing count: a fully consumed payload
// has its trailing count read, anything else is skipped. 0 or the error.
int pass_rest(cursor& in, const subrecord& s) {
  if (s.consumed == s.length) return in.word() ? 0 : end_of_file;
  return in.skip(s.length - s.consumed + 4) ? 0 : refused_seek;
}

// The error of reading one record into a list of count values, or 0.
int read_record(cursor& in, int count, fixture::record& values) {
  fixture::bytes data(std::size_t(4) * count);
  std::uint64_t want = data.size(), stored = 0;
  auto s = begin(in);
  if (!s) return end_of_file;
  while (s->consumed + want > s->length) {
    // A short record is reported as such even where the skip is refused.
    if (!s->continues) return pass_rest(in, *s) == end_of_file ? end_of_file : end_of_record;
    const std::uint64_t part = s->length - s->consumed;
    if (!in.take(part, data.data() + stored)) return end_of_file;
    stored += part;
    want -= part;
    s->consumed = s->length;
    if (pass_rest(in, *s) || !(s = begin(in))) return end_of_file;
  }
  if (!in.take(want, data.data() + stored)) return end_of_file;
  s->consumed += want;
  if (const int error = pass_rest(in, *s)) return error;
  for (bool more = s->continues; more;) {
    const auto count_word = in.word();
    if (!count_word) return end_of_file;
    more = (*count_word & continued) != 0;
    if (!in.skip((*count_word & ~continued) + 4)) return refused_seek;
  }
  values.assign(count, 0);
  for (int i = 0; i < count; ++i)
    values[i] = std::uint32_t{data[4 * i]} | std::uint32_t{data[4 * i + 1]} << 8 |
                std::uint32_t{data[4 * i + 2]} << 16 | std::uint32_t{data[4 * i + 3]} << 24;
  return 0;
}

// The group of a file record: sgtmp, co21d, co2data, co21d3, co21d7.
int group_of(int file_record) { return file_record <= 2 ? 0 : (file_record - 3) / 6 + 1; }

std::string failure_text(const set_reading& r, const unit65_source& source) {
  char head[512];
  if (r.error == refused_seek)
    std::snprintf(head, sizeof head,
                  "TBLREC/stdio: %s\n"
                  "TBLREC-F-/unformatted read/unit=65/error code returned by host stdio - %d.\n",
                  std::strerror(r.error), r.error);
  else
    std::snprintf(head, sizeof head, "TBLREC-F-%d/unformatted read/unit=65/%s.\n", r.error,
                  r.error == end_of_file ? "attempt to read past end of file"
                                         : "attempt to read/write past end of record");
  // A pipe has its record count set back before every read.
  const int record = source.piped ? 1 : r.failed_record;
  return std::string(head) + " File name = " + source.path +
         "    unformatted, sequential access   record = " + std::to_string(record) +
         "\n In source file tblend-fuzz, at line number " +
         std::to_string(unit65_read_lines[group_of(r.failed_record)]) + "\n";
}

std::string stop_text(unsigned flags) {
  static const char* const names[] = {"invalid", "denorm", "divide_by_zero", "overflow", "underflow", "inexact"};
  std::string text;
  for (int bit = 0; bit < 6; ++bit)
    if (flags & (1u << bit)) text += std::string("Warning: ieee_") + names[bit] + " is signaling\n";
  return text + "TBLRUN STOP\n";
}

// File records of each table file, in the order of units 71 to 75.
constexpr int first_record_of_output[5] = {1, 3, 9, 15, 21};
constexpr int records_of_output[5] = {2, 6, 6, 6, 6};

void append_word(fixture::bytes& to, std::uint32_t w) {
  for (int shift = 0; shift < 32; shift += 8) to.push_back(static_cast<unsigned char>(w >> shift));
}

// Each product rounded to single precision on its own, then their sum; the
// stores keep the products apart whatever the compiler may contract.
float blend(float w65, float a, float w_partner, float b) {
  volatile float from_65 = w65 * a;
  volatile float from_partner = w_partner * b;
  return from_65 + from_partner;
}

} // namespace

set_reading read_set_as_run(const fixture::bytes& content, bool piped) {
  set_reading r;
  cursor in{content, piped};
  for (int k = 1; k <= 26; ++k) {
    fixture::record values;
    if (const int error = read_record(in, fixture::set_record_values(k), values)) {
      r.error = error;
      r.failed_record = k;
      return r;
    }
    r.records.push_back(std::move(values));
  }
  return r;
}

expected_run expect_run(const fixture::bytes& content, const unit65_source& source,
                        const std::vector<fixture::record>& set66, const std::vector<fixture::record>& set64) {
  expected_run e;
  const set_reading r = read_set_as_run(content, source.piped);
  if (r.error) {
    // Every read comes before the first write: the outputs stand as found.
    e.status = 127;
    e.standard_error = failure_text(r, source);
    e.outputs[0] = content;
    return e;
  }
  clear_exception_flags();
  for (const tblend::step_row& step : steps) {
    const auto& partner = step.partner_unit == 66 ? set66 : set64;
    for (int out = 0; out < 5; ++out)
      for (int k = 0; k < records_of_output[out]; ++k) {
        const int rec = first_record_of_output[out] + k - 1;
        for (std::size_t i = 0; i < r.records[rec].size(); ++i)
          append_word(e.outputs[out], fixture::bits_of(blend(step.w65, fixture::float_of(r.records[rec][i]),
                                                             step.w_partner, fixture::float_of(partner[rec][i]))));
      }
  }
  e.standard_error = stop_text(exception_flags());
  // The SGTMP file is rewritten from its start and never truncated.
  if (content.size() > e.outputs[0].size())
    e.outputs[0].insert(e.outputs[0].end(), content.begin() + e.outputs[0].size(), content.end());
  return e;
}

void clear_exception_flags() {
  unsigned mxcsr = 0;
  asm volatile("stmxcsr %0" : "=m"(mxcsr)::"memory");
  mxcsr &= ~0x3fu;
  asm volatile("ldmxcsr %0\n\tfnclex" ::"m"(mxcsr) : "memory");
}

unsigned exception_flags() {
  unsigned mxcsr = 0;
  unsigned short x87 = 0;
  asm volatile("stmxcsr %0" : "=m"(mxcsr)::"memory");
  asm volatile("fnstsw %0" : "=m"(x87)::"memory");
  return (mxcsr | x87) & 0x3fu;
}

} // namespace fuzz
