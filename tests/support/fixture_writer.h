// The tests write the files they feed to the programs with the input
// generator's own writer (tools/input_writer.h); this header gives its names
// to the tests' namespace.
#pragma once

#include "tools/input_writer.h"

namespace fixture {

using inputs::bytes;
using inputs::record;

using inputs::append;
using inputs::bits_of;
using inputs::float_of;
using inputs::framed;
using inputs::framed_set;
using inputs::payload_of;
using inputs::read_file;
using inputs::set_record_values;
using inputs::set_records;
using inputs::split;
using inputs::synthetic_set;
using inputs::write_file;

} // namespace fixture
