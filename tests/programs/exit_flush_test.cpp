// At the normal end the records still held in a stream's buffer are written
// by the flush at exit. When that flush fails the records are lost, and the
// run must not end as a success.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "programs/program_run.h"

namespace programs {
namespace {

// The SGTMP file of tblend-2065-2100 (26 records of 156 bytes, 4,056 bytes)
// fits in one stream buffer, so no byte of it reaches the file before the
// exit; here the file is a full device. The stop notice is already out when
// the flush fails; the diagnostic then names unit 71, its file and its last
// record, at the statement of the run's last write (the CO21D7 writes of step
// 13, line 1834 + 19). Units 75 to 72 are closed before unit 71 and complete.
TEST(ExitFlush, FailedFlushAtExitEndsTheRunWithHostError) {
  const deliverable& d = deliverable_named("tblend-2065-2100");
  const input_sets sets = distinct_sets();
  fixture::scratch_directory dir;
  write_inputs(dir.path(), sets);
  const std::string sgtmp = output_file_name(d, output_kinds()[0]);
  std::filesystem::create_symlink("/dev/full", dir.file(sgtmp));
  directory_files expected = with_expected_outputs(files_under(dir.path()), d, sets);
  expected[sgtmp] = files_under(dir.path()).at(sgtmp);

  const std::string err = ordinary_stop + "TBLREC/stdio: " + host_message(ENOSPC) +
                          "\n"
                          "TBLREC-F-/unformatted write/unit=71/error code returned by host stdio - 28.\n"
                          " File name = co2_SGTMP_2065_2100_RCP85.bin    unformatted, direct access   record = 26\n"
                          " In source file tblend-2065-2100, at line number 1853\n";
  EXPECT_EQ("", compare_outcome(run_deliverable(d, dir.path()), 127, err));
  EXPECT_EQ("", compare_files(expected, files_under(dir.path())));
}

} // namespace
} // namespace programs
