#include "blender/unit_table.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "blender/diagnostics.h"

namespace tblend {

namespace {

// The connections of the process, newest first. Only this file adds to the
// list and empties it; the rest of the layer reads it through lookup_unit.
unit_connection* unit_table = nullptr;

// The path of an input connected by number.
std::string path_for_unit(int unit) {
  char variable[32];
  std::snprintf(variable, sizeof variable, "FOR%03d", unit);
  if (const char* value = std::getenv(variable)) return value;
  char name[32];
  std::snprintf(name, sizeof name, "fort.%d", unit);
  return name;
}

enum class path_kind { missing, fifo, other };

// What stands at a path. Only a missing entry counts as nothing there; any
// other refusal is left for the open to report with its own host error.
path_kind kind_of_path(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) == 0) return S_ISFIFO(info.st_mode) ? path_kind::fifo : path_kind::other;
  return errno == ENOENT || errno == ENOTDIR ? path_kind::missing : path_kind::other;
}

// The diagnostic and the stop notice are written to descriptor 2 whatever it
// leads to. In a process started with standard error closed, the first file
// opened would get that descriptor and receive them amid its data; so before
// every open, each of descriptors 0 to 2 that is closed is taken by /dev/null,
// and no connection ever stands on a standard descriptor.
void occupy_closed_standard_descriptors() {
  int fd;
  while ((fd = open("/dev/null", O_RDWR)) >= 0 && fd <= STDERR_FILENO) {
  }
  if (fd > STDERR_FILENO) close(fd);
}

// A read-only open of a FIFO waits until some process opens it for writing.
// A program that connects its three inputs at start, one after the other,
// would then deadlock against a writer that feeds the pipes in another order;
// and a FIFO at an output path would stop the run before it could be refused.
// So a FIFO is opened without waiting, and its descriptor is made blocking
// again for the reads. Returns nullptr with errno set on failure.
std::FILE* open_fifo_for_reading(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return nullptr;
  const int flags = fcntl(fd, F_GETFL);
  std::FILE* stream = nullptr;
  if (flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) stream = fdopen(fd, "r");
  if (!stream) {
    const int error = errno;
    close(fd);
    errno = error;
  }
  return stream;
}

// Opens the file for update at its start, falling back to reading only; a
// missing file is created when the status allows it. Never truncates.
//
// A FIFO opened for update counts this process among its writers, so a read
// at its end would wait for ever instead of meeting the end of file: an input
// that is a FIFO (a named one, or a pipe reached through /dev/fd) is opened
// for reading only. An output that is a FIFO is opened as any other, and is
// refused when its end cannot be found.
std::FILE* open_stream(const std::string& path, open_status status, access_kind access) {
  occupy_closed_standard_descriptors();
  const path_kind kind = kind_of_path(path);
  if (kind == path_kind::missing) {
    if (status == open_status::must_exist) fatal_io_error(layer_error::old_file_missing);
    if (std::FILE* created = std::fopen(path.c_str(), "w+")) return created;
    fatal_io_error(errno);
  }
  const bool fifo = kind == path_kind::fifo;
  if (!(fifo && access == access_kind::sequential))
    if (std::FILE* update = std::fopen(path.c_str(), "r+")) return update;
  if (std::FILE* read_only = fifo ? open_fifo_for_reading(path) : std::fopen(path.c_str(), "r")) return read_only;
  fatal_io_error(errno);
}

// The type bits of the opened file, or 0 where the host cannot tell.
mode_t file_type(std::FILE* stream) {
  struct stat info;
  return fstat(fileno(stream), &info) == 0 ? info.st_mode & S_IFMT : 0;
}

// Whole records in a direct file, measured from its length; the stream is
// left at the start.
std::int64_t count_records(std::FILE* stream, std::int64_t record_length) {
  if (std::fseek(stream, 0, SEEK_END) != 0) fatal_io_error(errno);
  const long length = std::ftell(stream);
  if (length < 0 || std::fseek(stream, 0, SEEK_SET) != 0) fatal_io_error(errno);
  return length / record_length;
}

unit_connection& add_connection(unit_connection* connection) {
  connection->next = unit_table;
  unit_table = connection;
  return *connection;
}

void close_units_at_exit() { close_all_units(); }

} // namespace

unit_connection* lookup_unit(int unit) {
  for (unit_connection* u = unit_table; u; u = u->next)
    if (u->unit == unit) return u;
  return nullptr;
}

unit_connection& connect_unit_implicitly(int unit, open_status status) {
  std::string path = path_for_unit(unit);
  std::FILE* stream = open_stream(path, status, access_kind::sequential);
  const mode_t type = file_type(stream);
  const bool fifo = type == S_IFIFO;
  return add_connection(new unit_connection{unit, std::move(path), stream, access_kind::sequential, 0, 1, 0,
                                            transfer_direction::none, fifo || type == S_IFCHR, fifo, nullptr});
}

void connect_unit(int unit, open_status status) {
  set_operation_context({kind_open, unit, std::nullopt});
  connect_unit_implicitly(unit, status);
}

void open_direct_unit(int unit, std::string_view file_name, std::int64_t record_length) {
  set_operation_context({kind_open, unit, file_name});
  for (const unit_connection* u = unit_table; u; u = u->next)
    if (u->unit != unit && u->file_name == file_name) fatal_io_error(layer_error::already_connected);
  std::string path(file_name);
  std::FILE* stream = open_stream(path, open_status::create_if_missing, access_kind::direct);
  const std::int64_t records = count_records(stream, record_length);
  add_connection(new unit_connection{unit, std::move(path), stream, access_kind::direct, record_length, 1, records,
                                     transfer_direction::none, false, false, nullptr});
}

void await_writer(unit_connection& u) {
  if (!u.awaits_writer) return;
  // A FIFO opened without waiting reports a hang-up only once a writer has
  // come and gone, so this waits for data, or for the end of a writer that
  // left none; while no writer has come, it waits.
  pollfd ready{fileno(u.stream), POLLIN, 0};
  while (poll(&ready, 1, -1) < 0)
    if (errno != EINTR) fatal_io_error(errno);
  u.awaits_writer = false;
}

void install_exit_closing() {
  static const bool installed = std::atexit(close_units_at_exit) == 0;
  (void)installed;
}

void close_all_units() {
  // A failed flush empties the stream's buffer, after which the close would
  // succeed: both are checked, so lost records never pass for a normal end.
  // The diagnostic names the unit whose records were lost.
  while (unit_table) {
    unit_connection* u = unit_table;
    const operation_context& last = current_operation();
    if (std::fflush(u->stream) != 0 || std::fclose(u->stream) != 0) {
      const int error = errno;
      set_operation_context({last.operation_kind, u->unit, std::nullopt});
      fatal_io_error(error);
    }
    unit_table = u->next;
    delete u;
  }
}

} // namespace tblend
