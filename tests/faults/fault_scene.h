// A deliverable's run in a scratch directory of its own, the faults put in its
// way, and the checks of what it printed and left on disk.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <string_view>

#include "faults/run_model.h"
#include "support/child_process.h"
#include "support/expected_diagnostic.h"
#include "support/expected_output.h"

namespace faults {

class fault_scene {
public:
  // Writes the three synthetic inputs into a fresh directory.
  explicit fault_scene(const deliverable& d);

  std::string path(const std::string& name) const { return dir_.file(name); }
  std::string output_name(int unit) const { return output_file_name(d_, output_of_unit(unit)); }

  // Opens the directory to the unprivileged child: 0777 lets it create files,
  // 0555 only lets it reach those that are there.
  void set_directory_mode(unsigned mode) const;
  void set_mode(const std::string& name, unsigned mode) const;
  // Removes an input before the run; inputs_unchanged no longer looks at it.
  void remove_input(int unit);
  void link_to_full_device(int unit) const;

  // Runs the deliverable in the directory with no input variables and no
  // NO_STOP_MESSAGE, plus whatever the options add.
  fixture::child_outcome run(fixture::child_options options = {}) const;

  // The inputs still hold exactly what the scene wrote.
  testing::AssertionResult inputs_unchanged() const;
  // The output of the unit holds exactly the first size bytes that a complete
  // run would give it.
  testing::AssertionResult output_holds(int unit, std::size_t size) const;
  // Every output other than the skipped unit holds what its stream had passed
  // on by the end of the run.
  testing::AssertionResult outputs_hold(const std::map<int, std::size_t>& sizes, int skipped_unit = 0) const;
  // The directory holds exactly these names.
  testing::AssertionResult entries_are(const std::set<std::string>& names) const;
  // The three inputs and the five outputs.
  std::set<std::string> run_files() const;

private:
  const deliverable& d_;
  fixture::scratch_directory dir_;
  expected::input_sets sets_ = expected::synthetic_sets();
  std::set<int> removed_inputs_;
  std::map<int, fixture::bytes> expected_; // by unit: the whole file after a complete run
};

// Creates an empty file (fixture::write_file needs at least one byte under
// UBSan, which rejects a null buffer even of length zero).
void create_empty_file(const std::string& path);

// The expected lines of a fatal diagnostic; the location line names the
// deliverable as its source.
using expected::connected_file_line;
using expected::direct_access;
using expected::given_name_line;
using expected::host_error_lines;
inline std::string location_line(const deliverable& d, int line) { return expected::location_line(d.name, line); }

// What a complete run over the synthetic sets writes before it stops.
inline const std::string stop_lines = "Warning: ieee_inexact is signaling\nTBLRUN STOP\n";

using expected::open_kind;
using expected::read_kind;
using expected::write_kind;

// The child exited with the status, printed nothing on standard output and
// exactly err on standard error.
testing::AssertionResult ended_with(const fixture::child_outcome& outcome, int status, const std::string& err);

} // namespace faults
