/*
 * Holds the reference data the tests measure the programs by: one entry per deliverable with its
 * step table, and one per kind of output file. Both tables are built on first use, never change
 * afterwards and are handed out by const reference, so references into them stay valid for later
 * callers. Lookups by name or unit throw on an unknown key, which makes a typing error in a test
 * fail at once. The file names are put together here too, so that writers and comparisons agree on
 * them.
 */
#include "support/deliverables.h"

#include <stdexcept>

namespace expected {

namespace {

using lines5 = std::array<int, 5>;
using read_table = std::array<lines5, 3>;

// Two sets of line numbers serve all eight deliverables.
constexpr read_table reads_a{{{162, 168, 175, 189, 195}, {249, 256, 263, 277, 283}, {336, 343, 350, 364, 370}}};
// Each number is one less than its counterpart in reads_a. The opens lists do not follow the same
// split: reads_a goes with both opens_141 and opens_140, so the two must be chosen separately for
// each deliverable.
constexpr read_table reads_b{{{161, 167, 174, 188, 194}, {248, 255, 262, 276, 282}, {335, 342, 349, 363, 369}}};
constexpr lines5 opens_141{141, 143, 145, 147, 149};
constexpr lines5 opens_140{140, 142, 144, 146, 148};
constexpr lines5 opens_139{139, 141, 143, 145, 147};
// Stands in every entry whose flag is false; only tblend-2030-2060 has the flag true and numbers
// of its own.
constexpr std::array<int, 3> no_connections{0, 0, 0};

// The entries are filled by position, so the order of the values matters. A step row starts with
// the weight of set 65, the partner's unit and the partner's weight. The weights add up to 1 in
// decimal, but both are written out: 1.0f - 0.99f is not the same float as 0.01f, and the expected
// bytes depend on the last bit.
std::vector<deliverable> make_deliverables() {
  std::vector<deliverable> all;
  all.push_back({"tblend-2015-2041",
                 "2015_2041_rcp85",
                 false,
                 {{0.24f, 66, 0.76f, 496},
                  {0.27f, 66, 0.73f, 600},
                  {0.31f, 66, 0.69f, 704},
                  {0.36f, 66, 0.64f, 809},
                  {0.40f, 66, 0.60f, 913},
                  {0.45f, 66, 0.55f, 1017},
                  {0.51f, 66, 0.49f, 1125},
                  {0.57f, 66, 0.43f, 1233},
                  {0.63f, 66, 0.37f, 1340},
                  {0.68f, 66, 0.32f, 1447}},
                 no_connections,
                 opens_139,
                 reads_b,
                 {}});
  // Steps 3 and 5 share the weights 0.40 and 0.60, steps 4 and 6 share 0.45 and 0.55, all with
  // partner 66. The last list names these pairs, counted from 1, and must be kept in line with the
  // rows, because the full run test demands byte-equal groups for them.
  all.push_back({"tblend-2020-2041",
                 "2020_2041_rcp85",
                 false,
                 {{0.31f, 66, 0.69f, 496},
                  {0.36f, 66, 0.64f, 602},
                  {0.40f, 66, 0.60f, 707},
                  {0.45f, 66, 0.55f, 813},
                  {0.40f, 66, 0.60f, 921},
                  {0.45f, 66, 0.55f, 1026},
                  {0.51f, 66, 0.49f, 1134},
                  {0.57f, 66, 0.43f, 1242},
                  {0.63f, 66, 0.37f, 1349},
                  {0.68f, 66, 0.32f, 1456}},
                 no_connections,
                 opens_139,
                 reads_b,
                 {{3, 5}, {4, 6}}});
  // The partner changes from 66 to 64 at step 9, where the weight of set 65 has reached 0.99 and
  // begins to fall. The blend and stop tests rely on that step and on the weights of rows 1 and 9.
  all.push_back({"tblend-2030-2060",
                 "2030_2060_RCP85",
                 true,
                 {{0.45f, 66, 0.55f, 504},
                  {0.51f, 66, 0.49f, 615},
                  {0.57f, 66, 0.43f, 726},
                  {0.63f, 66, 0.37f, 837},
                  {0.70f, 66, 0.30f, 948},
                  {0.77f, 66, 0.23f, 1059},
                  {0.85f, 66, 0.15f, 1170},
                  {0.93f, 66, 0.07f, 1281},
                  {0.99f, 64, 0.01f, 1392},
                  {0.95f, 64, 0.05f, 1503},
                  {0.90f, 64, 0.10f, 1614}},
                 {134, 135, 136},
                 opens_141,
                 reads_a,
                 {}});
  // The label goes into the file names as it stands, so its capitals matter: RCP85 here, but rcp85
  // in the first two entries. The partner changes at step 5.
  all.push_back({"tblend-2045-2071",
                 "2045_2071_RCP85",
                 false,
                 {{0.77f, 66, 0.23f, 499},
                  {0.85f, 66, 0.15f, 611},
                  {0.93f, 66, 0.07f, 722},
                  {0.99f, 66, 0.01f, 833},
                  {0.95f, 64, 0.05f, 944},
                  {0.90f, 64, 0.10f, 1055},
                  {0.85f, 64, 0.15f, 1166},
                  {0.80f, 64, 0.20f, 1277},
                  {0.75f, 64, 0.25f, 1388},
                  {0.70f, 64, 0.30f, 1499}},
                 no_connections,
                 opens_141,
                 reads_a,
                 {}});
  // Thirteen steps, all with partner 64; the stop test depends on set 66 not being blended here.
  all.push_back({"tblend-2065-2100",
                 "2065_2100_RCP85",
                 false,
                 {{0.82f, 64, 0.18f, 502},
                  {0.77f, 64, 0.23f, 613},
                  {0.72f, 64, 0.28f, 724},
                  {0.66f, 64, 0.34f, 835},
                  {0.61f, 64, 0.39f, 946},
                  {0.55f, 64, 0.45f, 1057},
                  {0.49f, 64, 0.51f, 1168},
                  {0.43f, 64, 0.57f, 1279},
                  {0.37f, 64, 0.63f, 1390},
                  {0.30f, 64, 0.70f, 1501},
                  {0.24f, 64, 0.76f, 1612},
                  {0.18f, 64, 0.82f, 1723},
                  {0.13f, 64, 0.87f, 1834}},
                 no_connections,
                 opens_141,
                 reads_a,
                 {}});
  all.push_back({"tblend-2079-2100",
                 "2079_2100_RCP85",
                 false,
                 {{0.57f, 64, 0.43f, 503},
                  {0.51f, 64, 0.49f, 614},
                  {0.45f, 64, 0.55f, 723},
                  {0.39f, 64, 0.61f, 834},
                  {0.33f, 64, 0.67f, 945},
                  {0.26f, 64, 0.74f, 1056},
                  {0.20f, 64, 0.80f, 1167},
                  {0.13f, 64, 0.87f, 1278}},
                 no_connections,
                 opens_141,
                 reads_a,
                 {}});
  // The weight of set 65 only climbs from 0.02 to 0.14, so set 66 dominates every step.
  all.push_back({"tblend-1983-2005",
                 "1983_2005_hist",
                 false,
                 {{0.02f, 66, 0.98f, 496},
                  {0.04f, 66, 0.96f, 606},
                  {0.06f, 66, 0.94f, 716},
                  {0.07f, 66, 0.93f, 825},
                  {0.09f, 66, 0.91f, 934},
                  {0.10f, 66, 0.90f, 1043},
                  {0.12f, 66, 0.88f, 1152},
                  {0.14f, 66, 0.86f, 1261}},
                 no_connections,
                 opens_139,
                 reads_b,
                 {}});
  // Rows 2 to 6 are equal in weights and partner, and so are rows 7 and 8; the fourth number
  // differs but plays no part in that equality.
  all.push_back({"tblend-1983-2005-trial",
                 "teste_hist",
                 false,
                 {{0.05f, 66, 0.95f, 499},
                  {0.10f, 66, 0.90f, 611},
                  {0.10f, 66, 0.90f, 723},
                  {0.10f, 66, 0.90f, 834},
                  {0.10f, 66, 0.90f, 945},
                  {0.10f, 66, 0.90f, 1056},
                  {0.15f, 66, 0.85f, 1167},
                  {0.15f, 66, 0.85f, 1278}},
                 no_connections,
                 opens_140,
                 reads_a,
                 {{2, 3, 4, 5, 6}, {7, 8}}});
  return all;
}

} // namespace

const std::vector<deliverable>& all_deliverables() {
  // A local static is built on the first call, so it is ready even when test registration asks for
  // the list before main.
  static const std::vector<deliverable> all = make_deliverables();
  return all;
}

// Compares whole names, which matters because "tblend-1983-2005" is also the beginning of
// "tblend-1983-2005-trial".
const deliverable& deliverable_named(std::string_view name) {
  for (const deliverable& d : all_deliverables())
    if (d.name == name) return d;
  throw std::invalid_argument("no deliverable " + std::string(name));
}

// The units must run upward from 71 without gaps, since output_of_unit turns a unit into a
// position. The fourth and fifth numbers fit together: 1 + 2 = 3, 3 + 6 = 9, 9 + 6 = 15 and 15 + 6
// = 21, so the last kind ends at input record 26. DATA thus begins at record 9, as the rounding
// test assumes.
const std::array<output_kind, 5>& output_kinds() {
  static const std::array<output_kind, 5> kinds{{
      {71, "SGTMP", 39, 2, 1, 0},
      {72, "CO21D", 38, 6, 3, 5},
      {73, "DATA", 1521, 6, 9, 10},
      {74, "CO21D3", 39, 6, 15, 15},
      {75, "CO21D7", 39, 6, 21, 19},
  }};
  return kinds;
}

// Unit 73 gives position 2, DATA. A unit outside 71 to 75 makes at() throw; 70 does so too,
// because -1 becomes a huge unsigned value.
const output_kind& output_of_unit(int unit) { return output_kinds().at(static_cast<std::size_t>(unit - 71)); }

// Gives the unit's position in input_units, counted from 0.
int input_index(int unit) {
  for (std::size_t i = 0; i < input_units.size(); ++i)
    if (input_units[i] == unit) return static_cast<int>(i);
  throw std::invalid_argument("no input unit " + std::to_string(unit));
}

// For example co2_DATA_2030_2060_RCP85.bin. compare_files recognises the kind by the part up to
// the second underscore, so a change here has to be made there as well.
std::string output_file_name(const deliverable& d, const output_kind& kind) {
  return "co2_" + kind.kind_token + "_" + d.period_label + ".bin";
}

std::string input_file_name(int unit) { return "fort." + std::to_string(unit); }

} // namespace expected
