/*
 * Joins fixed text and the caller's parts into diagnostic lines without any shared state, so the
 * builders can be called in any order.
 */
#include "support/expected_diagnostic.h"

#include <cstring>

namespace expected {

std::string layer_error_head(int number, std::string_view kind, int unit, std::string_view text) {
  return "TBLREC-F-" + std::to_string(number) + "/" + std::string(kind) + "/unit=" + std::to_string(unit) + "/" +
         std::string(text) + ".\n";
}

// The slot after TBLREC-F- stays empty, because the number is the host's own and stands at the end
// of the second line.
std::string host_error_lines(int error, std::string_view kind, int unit) {
  return "TBLREC/stdio: " + std::string(std::strerror(error)) + "\n" + "TBLREC-F-/" + std::string(kind) +
         "/unit=" + std::to_string(unit) + "/error code returned by host stdio - " + std::to_string(error) + ".\n";
}

// Nothing separates access from " record", so access must bring its own padding.
std::string connected_file_line(std::string_view name, std::string_view access, long long record) {
  return " File name = " + std::string(name) + "    unformatted, " + std::string(access) +
         " record = " + std::to_string(record) + "\n";
}

std::string given_name_line(std::string_view name) { return " File name = " + std::string(name) + "\n"; }

std::string location_line(std::string_view source, int line) {
  return " In source file " + std::string(source) + ", at line number " + std::to_string(line) + "\n";
}

} // namespace expected
