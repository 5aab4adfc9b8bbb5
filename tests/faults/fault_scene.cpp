/*
 * Sets up one run of a deliverable in a scratch directory, puts faults in its way, starts the
 * program and compares what is left with bytes computed beforehand. The constructor writes the
 * inputs and computes the complete outputs from the same sets, so the checks need no stored
 * reference files. Faults go in before run; the checks read the directory as it stands when called
 * and return assertion results for the test to judge.
 */
#include "faults/fault_scene.h"

#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace faults {

namespace fs = std::filesystem;

// d_ is a reference, so the deliverable must outlive the scene.
fault_scene::fault_scene(const deliverable& d) : d_(d) {
  expected::write_inputs(dir_.path(), sets_);
  for (const output_kind& out : output_kinds()) expected_[out.unit] = expected::expected_file(d_, out, sets_);
}

void fault_scene::set_directory_mode(unsigned mode) const {
  if (chmod(dir_.path().c_str(), mode) != 0) throw std::runtime_error("chmod " + dir_.path());
}

void fault_scene::set_mode(const std::string& name, unsigned mode) const {
  if (chmod(path(name).c_str(), mode) != 0) throw std::runtime_error("chmod " + name);
}

void fault_scene::remove_input(int unit) {
  fs::remove(path(input_file_name(unit)));
  // Recorded because a run can leave a new, empty file under this name, which would not match the
  // framed set.
  removed_inputs_.insert(unit);
}

void fault_scene::link_to_full_device(int unit) const { fs::create_symlink("/dev/full", path(output_name(unit))); }

fixture::child_outcome fault_scene::run(fixture::child_options options) const {
  options.working_directory = dir_.path();
  // Placed ahead of the caller's entries, so a caller's own setting for one of these names stays
  // later in the list.
  for (const char* name : {"FOR066", "FOR065", "FOR064", "NO_STOP_MESSAGE"})
    options.environment.insert(options.environment.begin(), {name, std::nullopt});
  return fixture::run_program(std::string(TBLEND_PROGRAM_DIR) + "/" + d_.name, options);
}

testing::AssertionResult fault_scene::inputs_unchanged() const {
  for (int unit : input_units) {
    if (removed_inputs_.count(unit)) continue;
    const std::string name = input_file_name(unit);
    if (fixture::read_file(path(name)) != fixture::framed_set(sets_.of(unit)))
      return testing::AssertionFailure() << name << " was changed";
  }
  return testing::AssertionSuccess();
}

testing::AssertionResult fault_scene::output_holds(int unit, std::size_t size) const {
  const std::string name = output_name(unit);
  // is_regular_file follows symbolic links, so an output linked to /dev/full is turned down here,
  // before read_file would meet a device that yields zero bytes without end.
  if (!fs::is_regular_file(path(name))) return testing::AssertionFailure() << name << " is not a regular file";
  const fixture::bytes actual = fixture::read_file(path(name));
  const fixture::bytes& whole = expected_.at(unit);
  if (actual.size() != size)
    return testing::AssertionFailure() << name << " holds " << actual.size() << " bytes, expected " << size;
  // The sizes are equal by now, so actual[i] stays in range, while at throws if size exceeds the
  // complete file. With DATA records of 6084 bytes, byte 6084 gives 6084 / 6084 + 1, record 2.
  for (std::size_t i = 0; i < size; ++i)
    if (actual[i] != whole.at(i))
      return testing::AssertionFailure() << name << " differs at byte " << i << " (record "
                                         << i / static_cast<std::size_t>(output_of_unit(unit).record_bytes()) + 1
                                         << ")";
  return testing::AssertionSuccess();
}

testing::AssertionResult fault_scene::outputs_hold(const std::map<int, std::size_t>& sizes, int skipped_unit) const {
  for (const auto& [unit, size] : sizes) {
    // The default skipped unit 0 matches no output, as their units run from 71 to 75.
    if (unit == skipped_unit) continue;
    if (testing::AssertionResult held = output_holds(unit, size); !held) return held;
  }
  return testing::AssertionSuccess();
}

testing::AssertionResult fault_scene::entries_are(const std::set<std::string>& names) const {
  std::set<std::string> actual;
  // A link counts under its own name, and the set makes the order of iteration irrelevant.
  for (const fs::directory_entry& e : fs::directory_iterator(dir_.path())) actual.insert(e.path().filename());
  if (actual == names) return testing::AssertionSuccess();
  testing::AssertionResult failure = testing::AssertionFailure() << "the directory holds:";
  for (const std::string& name : actual) failure << " " << name;
  return failure;
}

std::set<std::string> fault_scene::run_files() const {
  std::set<std::string> names;
  for (int unit : input_units) names.insert(input_file_name(unit));
  for (const output_kind& out : output_kinds()) names.insert(output_name(out.unit));
  return names;
}

void create_empty_file(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || std::fclose(f) != 0) throw std::runtime_error("cannot create " + path);
}

testing::AssertionResult ended_with(const fixture::child_outcome& outcome, int status, const std::string& err) {
  // Checked first, with the child's standard error in the message, since that text can tell why
  // the run ended differently.
  if (!outcome.exited || outcome.status != status)
    return testing::AssertionFailure() << fixture::how_it_ended(outcome) << ", expected exit status " << status
                                       << "\n"
                                       << outcome.err;
  if (!outcome.out.empty()) return testing::AssertionFailure() << "standard output: " << outcome.out;
  if (outcome.err != err) return testing::AssertionFailure() << fixture::first_difference(err, outcome.err);
  return testing::AssertionSuccess();
}

} // namespace faults
