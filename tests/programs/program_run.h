// Running a deliverable in a directory of its own, and comparing what it
// printed and left on disk with what the test expects. Every comparison
// returns "" on a match and otherwise says where the first difference is.
#pragma once

#include <map>
#include <string>

#include "support/child_process.h"
#include "support/deliverables.h"
#include "support/expected_output.h"

namespace programs {

using expected::all_deliverables;
using expected::blend;
using expected::bytes;
using expected::deliverable;
using expected::deliverable_named;
using expected::distinct_sets;
using expected::expected_file;
using expected::input_sets;
using expected::output_file_name;
using expected::output_kind;
using expected::output_kinds;
using expected::record;
using expected::table;
using expected::uniform_sets;
using expected::write_inputs;

// The full path of the built program.
std::string program_path(const deliverable& d);

// Everything under a directory, by path relative to it: a regular file maps
// to its bytes, a symbolic link to "-> " and its target.
using directory_files = std::map<std::string, bytes>;
directory_files files_under(const std::string& directory);

// Runs the deliverable with the directory as its working directory. The
// variables that the programs read (FOR064, FOR065, FOR066, NO_STOP_MESSAGE)
// are removed unless the options set them.
fixture::child_outcome run_deliverable(const deliverable& d, const std::string& directory,
                                       fixture::child_options options = {});

// The directory listing after a complete run: the given files plus the five
// output files with their expected bytes.
directory_files with_expected_outputs(directory_files files, const deliverable& d, const input_sets& sets);

std::string compare_outcome(const fixture::child_outcome& outcome, int status, const std::string& err);
std::string compare_bytes(const bytes& expected, const bytes& actual, int record_bytes = 0);
std::string compare_files(const directory_files& expected, const directory_files& actual);

// The host's message for an error number, as the diagnostic prints it.
std::string host_message(int error_number);

// What a complete run over ordinary values writes to standard error.
inline const std::string ordinary_stop = "Warning: ieee_inexact is signaling\nTBLRUN STOP\n";

} // namespace programs
