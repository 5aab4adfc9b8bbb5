// The eight presets against the published step tables, names and lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "blender/output_files.h"
#include "presets/presets.h"

namespace {

using tblend::build_preset;

// Compares the built-in presets with expectations written out here: names, step weights, partner
// units, statement lines and output file names. One table ties each preset to its name and label,
// and the published step tables are matched to it by that name, parsed from text and compared row
// by row. Weights are compared as bit patterns, obtained by copying the four bytes, so a value one
// unit off in the last place fails. Further tests repeat some facts in another form, so that an
// error in one expectation does not pass unnoticed.
std::uint32_t bits(float value) {
  std::uint32_t b;
  std::memcpy(&b, &value, 4);
  return b;
}

// The name is also the key by which a published step table finds its preset, and the label is the
// part of each output file name that tells the presets apart.
struct deliverable {
  const build_preset* preset;
  const char* name;
  const char* label;
  bool connects_at_start;
};

// A preset added here also raises the number of distinct output names expected in the last test,
// by one for each output file. The letter case of the labels differs between entries and is
// significant.
const deliverable deliverables[] = {
    {&preset_2015_2041, "tblend-2015-2041", "2015_2041_rcp85", false},
    {&preset_2020_2041, "tblend-2020-2041", "2020_2041_rcp85", false},
    {&preset_2030_2060, "tblend-2030-2060", "2030_2060_RCP85", true},
    {&preset_2045_2071, "tblend-2045-2071", "2045_2071_RCP85", false},
    {&preset_2065_2100, "tblend-2065-2100", "2065_2100_RCP85", false},
    {&preset_2079_2100, "tblend-2079-2100", "2079_2100_RCP85", false},
    {&preset_1983_2005, "tblend-1983-2005", "1983_2005_hist", false},
    {&preset_1983_2005_trial, "tblend-1983-2005-trial", "teste_hist", false},
};

// The published step tables, one line a step: w65, partner, w_partner, write_line,
// with the weights as their two-decimal texts.
struct published_table {
  const char* name;
  const char* rows;
};

// Each name must match one in the deliverables table exactly, or the step test stops at its null
// check. In a row such as 0.45 66 0.55 504, unit 65 weighs 0.45, unit 66 weighs 0.55 and the write
// line is 504.
const published_table published_steps[] = {
    {"tblend-2015-2041", "0.24 66 0.76 496\n"
                         "0.27 66 0.73 600\n"
                         "0.31 66 0.69 704\n"
                         "0.36 66 0.64 809\n"
                         "0.40 66 0.60 913\n"
                         "0.45 66 0.55 1017\n"
                         "0.51 66 0.49 1125\n"
                         "0.57 66 0.43 1233\n"
                         "0.63 66 0.37 1340\n"
                         "0.68 66 0.32 1447\n"},
    {"tblend-2020-2041", "0.31 66 0.69 496\n"
                         "0.36 66 0.64 602\n"
                         "0.40 66 0.60 707\n"
                         "0.45 66 0.55 813\n"
                         "0.40 66 0.60 921\n"
                         "0.45 66 0.55 1026\n"
                         "0.51 66 0.49 1134\n"
                         "0.57 66 0.43 1242\n"
                         "0.63 66 0.37 1349\n"
                         "0.68 66 0.32 1456\n"},
    {"tblend-2030-2060", "0.45 66 0.55 504\n"
                         "0.51 66 0.49 615\n"
                         "0.57 66 0.43 726\n"
                         "0.63 66 0.37 837\n"
                         "0.70 66 0.30 948\n"
                         "0.77 66 0.23 1059\n"
                         "0.85 66 0.15 1170\n"
                         "0.93 66 0.07 1281\n"
                         "0.99 64 0.01 1392\n"
                         "0.95 64 0.05 1503\n"
                         "0.90 64 0.10 1614\n"},
    {"tblend-2045-2071", "0.77 66 0.23 499\n"
                         "0.85 66 0.15 611\n"
                         "0.93 66 0.07 722\n"
                         "0.99 66 0.01 833\n"
                         "0.95 64 0.05 944\n"
                         "0.90 64 0.10 1055\n"
                         "0.85 64 0.15 1166\n"
                         "0.80 64 0.20 1277\n"
                         "0.75 64 0.25 1388\n"
                         "0.70 64 0.30 1499\n"},
    {"tblend-2065-2100", "0.82 64 0.18 502\n"
                         "0.77 64 0.23 613\n"
                         "0.72 64 0.28 724\n"
                         "0.66 64 0.34 835\n"
                         "0.61 64 0.39 946\n"
                         "0.55 64 0.45 1057\n"
                         "0.49 64 0.51 1168\n"
                         "0.43 64 0.57 1279\n"
                         "0.37 64 0.63 1390\n"
                         "0.30 64 0.70 1501\n"
                         "0.24 64 0.76 1612\n"
                         "0.18 64 0.82 1723\n"
                         "0.13 64 0.87 1834\n"},
    {"tblend-2079-2100", "0.57 64 0.43 503\n"
                         "0.51 64 0.49 614\n"
                         "0.45 64 0.55 723\n"
                         "0.39 64 0.61 834\n"
                         "0.33 64 0.67 945\n"
                         "0.26 64 0.74 1056\n"
                         "0.20 64 0.80 1167\n"
                         "0.13 64 0.87 1278\n"},
    {"tblend-1983-2005", "0.02 66 0.98 496\n"
                         "0.04 66 0.96 606\n"
                         "0.06 66 0.94 716\n"
                         "0.07 66 0.93 825\n"
                         "0.09 66 0.91 934\n"
                         "0.10 66 0.90 1043\n"
                         "0.12 66 0.88 1152\n"
                         "0.14 66 0.86 1261\n"},
    {"tblend-1983-2005-trial", "0.05 66 0.95 499\n"
                               "0.10 66 0.90 611\n"
                               "0.10 66 0.90 723\n"
                               "0.10 66 0.90 834\n"
                               "0.10 66 0.90 945\n"
                               "0.10 66 0.90 1056\n"
                               "0.15 66 0.85 1167\n"
                               "0.15 66 0.85 1278\n"},
};

// The weights stay text so that each can be converted twice, straight to single precision for the
// bit comparison and to whole hundredths for the sum.
struct published_row {
  std::string w65, w_partner;
  int partner, write_line;
};

// Extraction skips blanks and line ends alike, so a row is simply four fields in sequence. The
// loop ends at the first row that cannot be read whole; a mistyped field therefore shortens the
// list, which the caller's size check reports.
std::vector<published_row> rows_of(const char* text) {
  std::istringstream in(text);
  std::vector<published_row> rows;
  published_row r;
  while (in >> r.w65 >> r.partner >> r.w_partner >> r.write_line) rows.push_back(r);
  return rows;
}

// Rounding is needed because the product can fall just below the integer: 0.57 times 100 is
// slightly less than 57 in double precision, and a plain cast would give 56.
int hundredths(const std::string& two_decimals) { return static_cast<int>(std::lround(std::stod(two_decimals) * 100)); }

TEST(Presets, NamesLabelsAndConnectionFlag) {
  for (const deliverable& d : deliverables) {
    SCOPED_TRACE(d.name);
    EXPECT_EQ(d.preset->deliverable_name, d.name);
    EXPECT_EQ(d.preset->period_label, d.label);
    EXPECT_EQ(d.preset->connect_inputs_at_start, d.connects_at_start);
  }
}

TEST(Presets, StepTablesAreThePublishedOnes) {
  for (const published_table& t : published_steps) {
    SCOPED_TRACE(t.name);
    const deliverable* d = nullptr;
    for (const deliverable& candidate : deliverables)
      if (std::string(candidate.name) == t.name) d = &candidate;
    // A fatal assertion, because d is dereferenced next. It leaves the whole test, so the tables
    // after this one are not checked in that run.
    ASSERT_NE(d, nullptr);
    const std::vector<published_row> rows = rows_of(t.rows);
    // Equal sizes are required before the loop, which uses one index for both tables.
    ASSERT_EQ(d->preset->step_table.size(), rows.size());
    for (std::size_t n = 0; n < rows.size(); ++n) {
      SCOPED_TRACE("step " + std::to_string(n + 1));
      const tblend::step_row& row = d->preset->step_table[n];
      // Each weight is the single-precision number nearest to its two-decimal value.
      EXPECT_EQ(bits(row.w65), bits(std::strtof(rows[n].w65.c_str(), nullptr)));
      EXPECT_EQ(bits(row.w_partner), bits(std::strtof(rows[n].w_partner.c_str(), nullptr)));
      EXPECT_EQ(row.partner_unit, rows[n].partner);
      EXPECT_EQ(row.write_line, rows[n].write_line);
      // This checks the published text itself, in integers and so without rounding error; the
      // comparisons above carry the result over to the preset.
      EXPECT_EQ(hundredths(rows[n].w65) + hundredths(rows[n].w_partner), 100);
    }
  }
}

// States the shape of each table separately from the published rows. For example, {66, 8, 64, 3}
// means that steps 1 to 8 blend with unit 66 and steps 9 to 11 with unit 64, eleven in all.
TEST(Presets, StepCountsAndPartnerChanges) {
  // Steps, and the first step of each partner run after the first.
  const struct {
    const build_preset* preset;
    std::size_t steps;
    std::vector<int> partners; // partner of each step, run-length: unit, count, unit, count...
  } cases[] = {
      {&preset_2015_2041, 10, {66, 10}},       {&preset_2020_2041, 10, {66, 10}},
      {&preset_2030_2060, 11, {66, 8, 64, 3}}, {&preset_2045_2071, 10, {66, 4, 64, 6}},
      {&preset_2065_2100, 13, {64, 13}},       {&preset_2079_2100, 8, {64, 8}},
      {&preset_1983_2005, 8, {66, 8}},         {&preset_1983_2005_trial, 8, {66, 8}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.preset->deliverable_name));
    ASSERT_EQ(c.preset->step_table.size(), c.steps);
    std::size_t n = 0;
    // The index i moves over pairs of unit and count, while n runs on through the step table
    // across the pairs. The counts of a case must add up to its steps: a larger sum would index
    // past the table before the final check is reached.
    for (std::size_t i = 0; i < c.partners.size(); i += 2)
      for (int k = 0; k < c.partners[i + 1]; ++k, ++n) {
        EXPECT_EQ(c.preset->step_table[n].partner_unit, c.partners[i]);
      }
    // Without this, runs that add up to too few steps would leave the end of the table unchecked.
    EXPECT_EQ(n, c.steps);
  }
}

// These literals do not depend on strtof, which supplies the expected values in the step table
// test. The weight 0.01 is a telling one: subtracting single-precision 0.99 from 1 gives
// 0x3c23d700, not 0x3c23d70a, so a partner weight must be stored as its own constant and not
// computed as the complement.
TEST(Presets, WeightBitPatterns) {
  EXPECT_EQ(bits(preset_2030_2060.step_table[0].w65), 0x3ee66666u);       // 0.45
  EXPECT_EQ(bits(preset_2030_2060.step_table[0].w_partner), 0x3f0ccccdu); // 0.55
  EXPECT_EQ(bits(preset_2030_2060.step_table[8].w_partner), 0x3c23d70au); // 0.01
  EXPECT_EQ(bits(preset_1983_2005.step_table[0].w65), 0x3ca3d70au);       // 0.02
}

TEST(Presets, StatementLines) {
  using lines = tblend::statement_lines;
  // Must come before the other two sets, which are easiest to read against it: trial takes over
  // its reads and has each open one line lower, and late has each open two lines lower and each
  // read one line lower.
  const lines early{{134, 135, 136},
                    {141, 143, 145, 147, 149},
                    {{{162, 168, 175, 189, 195}, {249, 256, 263, 277, 283}, {336, 343, 350, 364, 370}}}};
  const lines trial{{}, {140, 142, 144, 146, 148}, early.reads};
  const lines late{{},
                   {139, 141, 143, 145, 147},
                   {{{161, 167, 174, 188, 194}, {248, 255, 262, 276, 282}, {335, 342, 349, 363, 369}}}};
  const struct {
    const build_preset* preset;
    lines expected;
  } cases[] = {
      {&preset_2030_2060, early},
      {&preset_2045_2071, {{}, early.opens, early.reads}},
      {&preset_2065_2100, {{}, early.opens, early.reads}},
      {&preset_2079_2100, {{}, early.opens, early.reads}},
      {&preset_1983_2005_trial, trial},
      {&preset_2020_2041, late},
      {&preset_2015_2041, late},
      {&preset_1983_2005, late},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.preset->deliverable_name));
    // Only a preset that connects its inputs at the start has connection lines to compare, so the
    // empty braces in the other expectations are never looked at. The flag itself is checked in
    // the first test, so a wrong one cannot hide the lines unnoticed.
    if (c.preset->connect_inputs_at_start) {
      EXPECT_EQ(c.preset->lines.connections, c.expected.connections);
    }
    EXPECT_EQ(c.preset->lines.opens, c.expected.opens);
    EXPECT_EQ(c.preset->lines.reads, c.expected.reads);
  }
}

TEST(Presets, FortyDistinctOutputNames) {
  // Stands in the order of tblend::output_files and is indexed by the same i, so it needs an entry
  // for every file in that list.
  const char* kinds[] = {"SGTMP", "CO21D", "DATA", "CO21D3", "CO21D7"};
  std::set<std::string> names;
  for (const deliverable& d : deliverables) {
    for (std::size_t i = 0; i < tblend::output_files.size(); ++i) {
      const std::string name = tblend::output_file_name(tblend::output_files[i].kind_token, d.preset->period_label);
      EXPECT_EQ(name, std::string("co2_") + kinds[i] + "_" + d.label + ".bin");
      names.insert(name);
    }
  }
  // The set drops duplicates, so eight labels times five kinds reach 40 only if no two presets
  // would write to the same file.
  EXPECT_EQ(names.size(), 40u);
  // Complete names written out by hand, so that the pieces joined above are also checked as a
  // whole, letter case included.
  EXPECT_TRUE(names.count("co2_SGTMP_2030_2060_RCP85.bin"));
  EXPECT_TRUE(names.count("co2_CO21D7_teste_hist.bin"));
  EXPECT_TRUE(names.count("co2_DATA_2015_2041_rcp85.bin"));
}

} // namespace
