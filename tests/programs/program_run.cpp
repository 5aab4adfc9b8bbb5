/*
 * Takes a snapshot of a directory as a map from relative path to content, starts a deliverable
 * there, and turns deviations from the expected result into text. A test snapshots the directory
 * once the inputs are written, adds the expected outputs to that copy, and compares it with a
 * second snapshot after the run, so a changed input or a stray file shows up too. The comparisons
 * keep no state between calls and gather their findings in one string, which a failed assertion
 * then prints.
 */
#include "programs/program_run.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace programs {

namespace fs = std::filesystem;

directory_files files_under(const std::string& directory) {
  directory_files files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(directory)) {
    const std::string name = entry.path().lexically_relative(directory).string();
    // Links are tested first because is_regular_file follows them: a link to a file would
    // otherwise be recorded with its target's bytes. Directories get no entry, so an empty one
    // goes unnoticed.
    if (entry.is_symlink()) {
      const std::string target = "-> " + fs::read_symlink(entry.path()).string();
      files[name] = bytes(target.begin(), target.end());
    } else if (entry.is_regular_file()) {
      files[name] = fixture::read_file(entry.path().string());
    }
  }
  return files;
}

fixture::child_outcome run_deliverable(const deliverable& d, const std::string& directory,
                                       fixture::child_options options) {
  options.working_directory = directory;
  auto& env = options.environment;
  // The removals go in front because the child applies the list in order: a caller's
  // NO_STOP_MESSAGE of "1" is set after the removal and survives. Appended, they would undo it.
  for (const char* name : {"FOR064", "FOR065", "FOR066", "NO_STOP_MESSAGE"}) env.insert(env.begin(), {name, {}});
  return fixture::run_program(program_path(d), options);
}

directory_files with_expected_outputs(directory_files files, const deliverable& d, const input_sets& sets) {
  for (const output_kind& kind : output_kinds()) files[output_file_name(d, kind)] = expected_file(d, kind, sets);
  return files;
}

std::string compare_outcome(const fixture::child_outcome& outcome, int status, const std::string& err) {
  std::string problems;
  // The exited test is needed as well: after a signal, status holds the signal number, which could
  // equal the expected exit status.
  if (!outcome.exited || outcome.status != status)
    problems += fixture::how_it_ended(outcome) + ", expected exit status " + std::to_string(status) + "\n";
  if (!outcome.out.empty()) problems += "standard output not empty: " + outcome.out + "\n";
  if (outcome.err != err) problems += "standard error " + fixture::first_difference(err, outcome.err) + "\n";
  return problems;
}

namespace {

// Reads the word as little-endian, highest byte first: 46 60 ed 41 gives 0x41ed6046. A word cut
// off by the end gives "(none)".
std::string hex_word(const bytes& b, std::size_t word) {
  if (4 * word + 4 > b.size()) return "(none)";
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | b[4 * word + static_cast<std::size_t>(i)];
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", v);
  return text;
}

} // namespace

std::string compare_bytes(const bytes& expected, const bytes& actual, int record_bytes) {
  const std::size_t common = std::min(expected.size(), actual.size());
  std::size_t at = 0;
  while (at < common && expected[at] == actual[at]) ++at;
  // If one side is only the beginning of the other, at stops at the shorter size and the shorter
  // side's word prints as "(none)".
  if (at == common && expected.size() == actual.size()) return "";
  std::string where = "first difference at byte " + std::to_string(at);
  // Records and values count from 1: with records of 152 bytes, byte 156 is record 2, value 2.
  // Zero means no record structure and must not reach the division.
  if (record_bytes > 0)
    where += " (record " + std::to_string(at / static_cast<std::size_t>(record_bytes) + 1) + ", value " +
             std::to_string(at % static_cast<std::size_t>(record_bytes) / 4 + 1) + ")";
  where += ": expected " + hex_word(expected, at / 4) + ", got " + hex_word(actual, at / 4);
  return "size " + std::to_string(actual.size()) + ", expected " + std::to_string(expected.size()) + "; " + where;
}

std::string compare_files(const directory_files& expected, const directory_files& actual) {
  std::string problems;
  for (const auto& [name, content] : expected) {
    const auto found = actual.find(name);
    if (found == actual.end()) {
      problems += name + ": missing\n";
      continue;
    }
    int record_bytes = 0;
    // The underscore after the token keeps CO21D from matching the CO21D3 and CO21D7 files.
    for (const output_kind& kind : output_kinds())
      if (name.rfind("co2_" + kind.kind_token + "_", 0) == 0) record_bytes = kind.record_bytes();
    if (const std::string diff = compare_bytes(content, found->second, record_bytes); !diff.empty())
      problems += name + ": " + diff + "\n";
  }
  for (const auto& [name, content] : actual)
    if (!expected.count(name)) problems += name + ": not expected on disk\n";
  return problems;
}

// Copied into a string at once, since a later strerror call may overwrite its buffer.
std::string host_message(int error_number) { return std::strerror(error_number); }

std::string program_path(const deliverable& d) { return std::string(TBLEND_PROGRAM_DIR) + "/" + d.name; }

} // namespace programs
