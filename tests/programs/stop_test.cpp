// The normal stop: one warning line per floating-point flag that the blend
// raised, in bit order, then "TBLRUN STOP", status 0; nothing at all when
// NO_STOP_MESSAGE is present. The output files are complete in every case.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "programs/program_run.h"

namespace programs {
namespace {

using fixture::bits_of;

// Standard error is compared as exact text, so the cases must join these lines in the order
// invalid, denorm, underflow, inexact, stop.
const std::string invalid = "Warning: ieee_invalid is signaling\n";
const std::string denorm = "Warning: ieee_denorm is signaling\n";
const std::string underflow = "Warning: ieee_underflow is signaling\n";
const std::string inexact = "Warning: ieee_inexact is signaling\n";
const std::string stop = "TBLRUN STOP\n";

// Below the smallest normal float, about 1.18e-38, yet not zero, so using it as an operand counts
// as a denormal operand.
const std::uint32_t subnormal = bits_of(1e-40f);

// The sets come from a function, so they are built when the case runs. For no_stop_message, no
// value leaves the variable absent, while "" makes it present but empty.
struct stop_case {
  std::string name;
  std::string program;
  std::function<input_sets()> sets;
  std::optional<std::string> no_stop_message;
  std::string err;
};

input_sets distinct_with(const std::function<void(input_sets&)>& change) {
  input_sets sets = distinct_sets();
  change(sets);
  return sets;
}

// With all ones each product is exact, so only the sums can round. The 2065-2100 table takes set
// 64 as partner in every step, so a subnormal in set 66 enters no product. The two NaNs differ in
// the top fraction bit: 0x7f800001 has it clear and signals invalid, 0x7fc00123 has it set and
// passes through quietly.
const stop_case stop_cases[] = {
    {"AllZerosRaiseNothing", "tblend-2030-2060", [] { return uniform_sets(0); }, {}, stop},
    {"AllOnesStillInexactFromWeightSums",
     "tblend-2030-2060",
     [] { return uniform_sets(bits_of(1.0f)); },
     {},
     inexact + stop},
    {"SubnormalInSet65",
     "tblend-2030-2060",
     [] { return distinct_with([](input_sets& s) { s.s65[3][7] = subnormal; }); },
     {},
     denorm + underflow + inexact + stop},
    {"SubnormalInUnblendedSet",
     "tblend-2065-2100",
     [] { return distinct_with([](input_sets& s) { s.s66[3][7] = subnormal; }); },
     {},
     inexact + stop},
    {"TinyPartnerProductAtStep9",
     "tblend-2030-2060",
     [] {
       return distinct_with([](input_sets& s) {
         // 1e-37 is itself a normal number. At step 9 its product with 0.01 is about 1e-39, which
         // is subnormal and rounded, hence underflow; adding that product to 0.99 then raises
         // denorm.
         s.s65[20][4] = bits_of(1.0f);
         s.s64[20][4] = bits_of(1e-37f);
       });
     },
     {},
     denorm + underflow + inexact + stop},
    {"InfinitiesOfOppositeSign",
     "tblend-2030-2060",
     [] {
       return distinct_with([](input_sets& s) {
         // Both weights are positive, so steps 1 to 8 add plus and minus infinity, which is an
         // invalid operation.
         s.s65[10][100] = bits_of(std::numeric_limits<float>::infinity());
         s.s66[10][100] = bits_of(-std::numeric_limits<float>::infinity());
       });
     },
     {},
     invalid + inexact + stop},
    {"SignalingNaN",
     "tblend-1983-2005",
     [] { return distinct_with([](input_sets& s) { s.s65[0][0] = 0x7f800001; }); },
     {},
     invalid + inexact + stop},
    {"QuietNaNRaisesNothing",
     "tblend-1983-2005",
     [] { return distinct_with([](input_sets& s) { s.s66[25][38] = 0x7fc00123; }); },
     {},
     inexact + stop},
    {"NoStopMessageEmpty", "tblend-2030-2060",
     [] { return distinct_with([](input_sets& s) { s.s65[3][7] = subnormal; }); }, "", ""},
    {"NoStopMessageWithValue", "tblend-2079-2100", [] { return distinct_sets(); }, "1", ""},
};

// GoogleTest finds this by argument type; without it, a failing case would be printed as raw
// bytes.
void PrintTo(const stop_case& c, std::ostream* os) { *os << c.name; }

class Stop : public testing::TestWithParam<stop_case> {};

TEST_P(Stop, ReportsRaisedFlagsInBitOrder) {
  const stop_case& c = GetParam();
  const deliverable& d = deliverable_named(c.program);
  const input_sets sets = c.sets();
  fixture::scratch_directory dir;
  write_inputs(dir.path(), sets);
  // Must be taken before the run, so that inputs altered by the program count as differences.
  const directory_files before = files_under(dir.path());
  fixture::child_options options;
  if (c.no_stop_message) options.environment.push_back({"NO_STOP_MESSAGE", *c.no_stop_message});
  EXPECT_EQ("", compare_outcome(run_deliverable(d, dir.path(), options), 0, c.err));
  EXPECT_EQ("", compare_files(with_expected_outputs(before, d, sets), files_under(dir.path())));
}

// The names become part of the test names, so they must be unique and free of hyphens.
INSTANTIATE_TEST_SUITE_P(Cases, Stop, testing::ValuesIn(stop_cases),
                         [](const testing::TestParamInfo<stop_case>& info) { return info.param.name; });

} // namespace
} // namespace programs
