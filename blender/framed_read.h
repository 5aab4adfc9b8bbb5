// Reading one length-framed record of a sequential input unit.
#pragma once

namespace tblend {

// Fills destination with the first count single-precision values of the
// unit's next record, passes over the rest of the record, and leaves the unit
// at the record after it. An unconnected unit is first connected by number
// with must_exist. Every failure ends the run with the fatal diagnostic.
// destination must hold count values.
void read_framed_record(int unit, int count, void* destination);

} // namespace tblend
