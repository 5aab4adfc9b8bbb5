// Writing one fixed-length record of a direct-access output unit.
#pragma once

namespace tblend {

// Writes count single-precision values as record number record of the unit,
// zero-filling the rest of the record. Record 0 means the unit's next record.
// A record beyond the end of the file extends it; the bytes between read as
// zero. Every failure ends the run with the fatal diagnostic.
void write_direct_record(int unit, int record, const void* values, int count);

} // namespace tblend
