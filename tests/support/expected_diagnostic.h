// The lines of a fatal diagnostic of the record-file layer, formed here from
// their parts independently of the layer. Every builder returns whole lines,
// each with its line feed, so that a test states a diagnostic as the sum of
// its lines in the order they are printed.
#pragma once

#include <string>
#include <string_view>

namespace expected {

// The kinds of statement a head line names.
inline constexpr std::string_view open_kind = "OPEN";
inline constexpr std::string_view read_kind = "unformatted read";
inline constexpr std::string_view write_kind = "unformatted write";

// The access words of a connected file's line, each with the blanks that
// pad it to its field.
inline constexpr std::string_view sequential_access = "sequential access  ";
inline constexpr std::string_view direct_access = "direct access  ";

// The head of an error the layer detects itself: its number, the kind of
// statement, the unit and the error's text.
std::string layer_error_head(int number, std::string_view kind, int unit, std::string_view text);

// The two lines of an error the host's stdio reported: the host's message for
// the error number, then the head that names the number.
std::string host_error_lines(int error, std::string_view kind, int unit);

// The file line of a unit that is connected: its name, its access and the
// record the unit stands at.
std::string connected_file_line(std::string_view name, std::string_view access, long long record);

// The file line of a unit whose connection failed: the name it was given.
std::string given_name_line(std::string_view name);

// The last line: the statement under which the failing operation ran.
std::string location_line(std::string_view source, int line);

} // namespace expected
