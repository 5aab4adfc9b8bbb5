/*
 * Predicts a run without starting it: run_writes lists the writes in order, and walk_run feeds
 * them to one stream_model per output until the caller's predicate refuses one.
 */
#include "faults/run_model.h"

#include <algorithm>

namespace faults {

std::map<int, std::size_t> complete_output_sizes(const deliverable& d) {
  std::map<int, std::size_t> sizes;
  for (const output_kind& out : output_kinds())
    sizes[out.unit] = d.steps.size() * static_cast<std::size_t>(out.records_per_step * out.record_bytes());
  return sizes;
}

// Records count through the whole file: with 6 per step, the third of step 3 is 2 * 6 + 3 = 15.
std::vector<run_write> run_writes(const deliverable& d) {
  std::vector<run_write> writes;
  for (std::size_t n = 0; n < d.steps.size(); ++n)
    for (const output_kind& out : output_kinds())
      for (int k = 1; k <= out.records_per_step; ++k)
        writes.push_back(
            {out.unit, static_cast<int>(n) * out.records_per_step + k, d.steps[n].write_line + out.line_offset});
  return writes;
}

void stream_model::put(std::size_t bytes) {
  const std::size_t fits = std::min(bytes, stream_buffer_size - held_);
  held_ += fits;
  bytes -= fits;
  // A request that exactly fills the buffer stays held. From empty, 6084 bytes pass 4096 on and
  // leave 1988 held.
  if (bytes == 0) return;
  passed_ += held_;
  const std::size_t direct = bytes - bytes % stream_buffer_size;
  passed_ += direct;
  held_ = bytes - direct;
}

run_end walk_run(const deliverable& d, const std::function<bool(const run_write&, std::size_t)>& refuses) {
  std::map<int, stream_model> streams;
  run_end end;
  for (const run_write& w : run_writes(d)) {
    stream_model& s = streams[w.unit];
    const std::size_t before = s.passed();
    s.put(static_cast<std::size_t>(output_of_unit(w.unit).record_bytes()));
    if (refuses(w, s.passed())) {
      end.failed_write = w;
      // The failing write's own bytes are not counted: what reached its file
      // depends on the fault and is checked by the test that makes it.
      end.passed[w.unit] = before;
      break;
    }
  }
  // Bytes still held are left out even when no write failed, so these counts can fall short of
  // complete_output_sizes.
  for (auto& [unit, s] : streams)
    if (!end.failed_write || unit != end.failed_write->unit) end.passed[unit] = s.passed();
  // Outputs not yet written when the walk stopped get 0; existing counts stay.
  for (const output_kind& out : output_kinds()) end.passed.try_emplace(out.unit, 0);
  return end;
}

} // namespace faults
