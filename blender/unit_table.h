// Numbered units: the table of connected files, and how a unit gets connected.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace tblend {

enum class access_kind { sequential, direct };
enum class transfer_direction { none, read, write };
enum class open_status { must_exist, create_if_missing };

struct unit_connection {
  std::int32_t unit;
  std::string file_name; // the path that was opened
  std::FILE* stream;     // open for update, or for reading where the host refused update
  access_kind access;
  std::int64_t record_length; // direct: bytes per record; sequential: 0
  std::int64_t next_record;   // number of the next record; 1 at connection
  std::int64_t record_count;  // direct: whole records in the file; sequential: 0
  transfer_direction last_transfer;
  bool is_pipe;          // sequential: the file is a FIFO or a character device
  bool awaits_writer;    // sequential FIFO: its first read must wait for a writer (await_writer)
  unit_connection* next; // the connection made before this one
};

// The connection of a unit, or nullptr.
unit_connection* lookup_unit(int unit);

// Connects an input by number alone for sequential access, as the operation
// "OPEN" of that unit. The path is the value of FOR%03d when that variable is
// present, else fort.%d.
void connect_unit(int unit, open_status status);

// Connects a unit by number under the operation already in progress (a read
// or a write that finds its unit unconnected). Never returns on failure.
unit_connection& connect_unit_implicitly(int unit, open_status status);

// Opens an output by name for direct access with a fixed record length,
// creating it when missing and never truncating it.
void open_direct_unit(int unit, std::string_view file_name, std::int64_t record_length);

// Before the first read of an input that is a FIFO: waits until a writer has
// come, that is until the FIFO holds data or a writer has come and gone. A
// FIFO is connected without waiting for its writer, and until a writer comes
// a read of it would see a false end of file. Does nothing for any other
// input, and nothing after the first call.
void await_writer(unit_connection& u);

// Installs, once, the exit handler that flushes and closes every connection,
// newest first. A failed flush or close ends the run with the host error.
void install_exit_closing();

// Flushes, closes and forgets every connection, newest first; the exit
// handler's work.
void close_all_units();

} // namespace tblend
