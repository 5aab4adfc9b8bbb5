// What a run of a deliverable should hand to each output, worked out in the
// test from the written-out presets: the size of every complete output file,
// the writes in the order the run makes them, and how far each write has got
// into its file through the stream's buffer.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "support/deliverables.h"

namespace faults {

using expected::all_deliverables;
using expected::deliverable;
using expected::deliverable_named;
using expected::input_file_name;
using expected::input_index;
using expected::input_units;
using expected::output_file_name;
using expected::output_kind;
using expected::output_kinds;
using expected::output_of_unit;

// The size of each output file (by unit) after a complete run.
std::map<int, std::size_t> complete_output_sizes(const deliverable& d);

// One record write of a run.
struct run_write {
  int unit;
  int record;
  int line; // statement line reported for it
};

// The 26 writes of every step, in the order the run makes them.
std::vector<run_write> run_writes(const deliverable& d);

// The platform's stream buffer for the output files and /dev/full: glibc takes
// the file's st_blksize, which is 4096 on the file systems the suite runs on
// (a test checks that assumption).
inline constexpr std::size_t stream_buffer_size = 4096;

// A fully buffered glibc stream seen from its file: bytes handed to it are
// gathered until they no longer fit; then the full buffer goes to the file,
// and any whole buffers' worth of what is left of the request goes straight
// to the file, the rest staying in the buffer. passed() is what the stream has
// tried to put into its file so far.
class stream_model {
public:
  void put(std::size_t bytes);
  std::size_t passed() const { return passed_; }

private:
  std::size_t held_ = 0;
  std::size_t passed_ = 0;
};

// Where a run with one refusing output ends, and what each output stream had
// tried to pass to its file by then.
struct run_end {
  std::optional<run_write> failed_write; // none: every write succeeded, the run reached its stop
  std::map<int, std::size_t> passed;     // by output unit
};

// Walks the run's writes until refuses(write, bytes the stream has now tried
// to pass to its file) says the write fails.
run_end walk_run(const deliverable& d, const std::function<bool(const run_write&, std::size_t)>& refuses);

} // namespace faults
