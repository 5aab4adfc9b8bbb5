// The one failure road of the record-file layer: what each operation records
// for the diagnostic, and the diagnostic itself.
#pragma once

#include <optional>
#include <string_view>

namespace tblend {

// Where in the deliverable the current file operation stands. Recorded by the
// caller before every connection, open, read and write; never cleared.
struct statement_location {
  std::string_view source_name; // the deliverable's name
  int line_number;
};

// What the current file operation is. Set by each operation of the layer
// when it starts, before it looks up its unit or touches a file.
struct operation_context {
  std::string_view operation_kind; // "OPEN", "unformatted read" or "unformatted write"
  int unit;
  std::optional<std::string_view> given_name; // only for an open by name
};

inline constexpr std::string_view kind_open = "OPEN";
inline constexpr std::string_view kind_read = "unformatted read";
inline constexpr std::string_view kind_write = "unformatted write";

// Error numbers of the layer itself; 1 to 199 are host error numbers.
namespace layer_error {
inline constexpr int conflicting_specifiers = 202;
inline constexpr int already_connected = 207;
inline constexpr int old_file_missing = 209;
inline constexpr int past_end_of_file = 217;
inline constexpr int past_end_of_record = 219;
inline constexpr int illegal_direct_operation = 242;
} // namespace layer_error

// The text of a layer error number.
std::string_view layer_error_text(int error_number);

// The strings passed must stay alive until the next recording: the
// diagnostic may print them at any later failure.
void record_statement(statement_location location);
void set_operation_context(operation_context context);
const operation_context& current_operation();

// Writes the diagnostic for the current operation and statement to standard
// error and ends the process at once with status 127: no exit handler runs
// and no stream is flushed, so buffered output is lost.
[[noreturn]] void fatal_io_error(int error_number);

} // namespace tblend
