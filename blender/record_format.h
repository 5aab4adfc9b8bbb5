// The framing of a sequential input record: one or more subrecords, each a
// 4-byte little-endian count, the payload, and the count again.
#pragma once

#include <cstdint>

namespace tblend::record_format {

inline constexpr int count_size = 4;
// Bit 31 of a leading count: another subrecord of the same record follows.
inline constexpr std::uint32_t continuation_flag = 0x80000000u;
// Bits 0 to 30 of a count: the payload length in bytes.
inline constexpr std::uint32_t length_mask = 0x7fffffffu;

} // namespace tblend::record_format
