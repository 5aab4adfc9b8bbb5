// Writes the files the programs read, as exact bytes: framed records, records
// split into subrecords, and whole reference sets. The input generator writes
// its sets with it, and so do the tests, the benchmark and the fuzz target, so
// that all of them frame a record in the same way.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace inputs {

using bytes = std::vector<unsigned char>;
using record = std::vector<std::uint32_t>; // values as their bit patterns

// Values per record of a reference set, file records 1 to 26.
int set_record_values(int file_record);

// Bytes of the values, little-endian.
bytes payload_of(const record& values);

// One unsplit record: count, payload, count.
bytes framed(const bytes& payload);
bytes framed(const record& values);

// One record split into subrecords with the given payloads; bit 31 of each
// leading count is set on all but the last, bit 31 of each trailing count on
// all but the first.
bytes split(const std::vector<bytes>& parts);

// The 26 records of a set, value i (from 1) of file record r (from 1) given by
// value_of(r, i).
std::vector<record> set_records(const std::function<std::uint32_t(int, int)>& value_of);
bytes framed_set(const std::vector<record>& records);

// A set of synthetic but ordinary values, distinct for each unit, record and
// value: every value is a normal float between 1 and 1000.
std::vector<record> synthetic_set(int unit);

std::uint32_t bits_of(float value);
float float_of(std::uint32_t bits);

void append(bytes& to, const bytes& more);

// Whole files, created or replaced; both throw std::runtime_error, naming the
// path, when the file cannot be made, written or opened.
void write_file(const std::string& path, const bytes& content);
bytes read_file(const std::string& path);

} // namespace inputs
