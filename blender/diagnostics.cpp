/*
 * Turns a failed file operation into a short report on standard error and ends the process.
 * Callers store the statement and the operation in two shared variables as they go, so a failure
 * passes only its error number. The report joins these with the unit table's entry for the file,
 * which is why both must be recorded before anything that can fail.
 */
#include "blender/diagnostics.h"

#include "blender/process_end.h"
#include "blender/unit_table.h"
#include <cstdio>
#include <cstring>

namespace tblend {

namespace {

// The layer's view of the operation in progress. Written by record_statement
// (the run, the reading of the sets, the blend step) and set_operation_context
// (each operation of the layer); read only by fatal_io_error.
statement_location current_statement{};
operation_context current_context{};

struct layer_error_entry {
  int number;
  std::string_view text;
};

constexpr layer_error_entry layer_errors[] = {
    {layer_error::conflicting_specifiers, "conflicting specifiers"},
    {layer_error::already_connected, "file is already connected to another unit"},
    {layer_error::old_file_missing, "'OLD' specified for file which does not exist"},
    {layer_error::past_end_of_file, "attempt to read past end of file"},
    {layer_error::past_end_of_record, "attempt to read/write past end of record"},
    {layer_error::illegal_direct_operation, "illegal operation on direct access file"},
};

constexpr int first_layer_error = 200;

// A %.*s precision must be an int, and a string_view need not end in a null.
int length_of(std::string_view text) { return static_cast<int>(text.size()); }

// Numbers below 200 are worded by strerror, the rest by the layer's own table: 217 while reading
// unit 66 gives "TBLREC-F-217/unformatted read/unit=66/attempt to read past end of file."
void write_head(int error_number) {
  const operation_context& c = current_context;
  if (error_number < first_layer_error) {
    std::fprintf(stderr, "TBLREC/stdio: %s\n", std::strerror(error_number));
    std::fprintf(stderr, "TBLREC-F-/%.*s/unit=%d/%s - %d.\n", length_of(c.operation_kind), c.operation_kind.data(),
                 c.unit, "error code returned by host stdio", error_number);
    return;
  }
  const std::string_view text = layer_error_text(error_number);
  std::fprintf(stderr, "TBLREC-F-%d/%.*s/unit=%d/%.*s.\n", error_number, length_of(c.operation_kind),
               c.operation_kind.data(), c.unit, length_of(text), text.data());
}

void write_file_line() {
  // A unit with no connection falls back to the name given to the open; with neither, the line is
  // left out.
  if (const unit_connection* u = lookup_unit(current_context.unit)) {
    const char* access = u->access == access_kind::direct ? "direct access  " : "sequential access  ";
    // next_record is moved on before the data is transferred: writing record 7 sets it to 8, so 7
    // is printed.
    std::fprintf(stderr, " File name = %.*s    unformatted, %s record = %lld\n", length_of(u->file_name),
                 u->file_name.data(), access, static_cast<long long>(u->next_record - 1));
  } else if (current_context.given_name) {
    std::fprintf(stderr, " File name = %.*s\n", length_of(*current_context.given_name),
                 current_context.given_name->data());
  }
}

} // namespace

std::string_view layer_error_text(int error_number) {
  for (const layer_error_entry& e : layer_errors)
    if (e.number == error_number) return e.text;
  return "unknown error";
}

void record_statement(statement_location location) { current_statement = location; }

void set_operation_context(operation_context context) { current_context = context; }

const operation_context& current_operation() { return current_context; }

void fatal_io_error(int error_number) {
  // Standard error is unbuffered, so each line is out when written; a failure
  // to write it changes nothing about the end.
  write_head(error_number);
  write_file_line();
  std::fprintf(stderr, " In source file %.*s, at line number %d\n", length_of(current_statement.source_name),
               current_statement.source_name.data(), current_statement.line_number);
  end_process_at_once();
}

} // namespace tblend
