// Counted constraints of a complete run: heap allocations that do not grow
// with the number of steps, and output written in whole stream buffers rather
// than per record. Counted, never timed; the sanitizer build has allocators
// and interceptors of its own, so these tests skip there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "programs/program_run.h"

namespace programs {
namespace {

// GCC announces the address sanitizer with a macro, Clang through __has_feature. The inner #if is
// nested because a compiler without __has_feature could not parse the call.
bool sanitized_build() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#endif
#endif
  return false;
}

#ifdef TBLEND_ALLOCATION_COUNTER
// Returns the first line only. A file that cannot be opened gives an empty string, which
// allocations_of_run turns into -1.
std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::string text;
  std::getline(in, text);
  return text;
}

// The heap allocations of one complete run of the deliverable.
long allocations_of_run(const deliverable& d) {
  // The count file gets a directory of its own, apart from the run's working directory.
  fixture::scratch_directory dir, counts;
  write_inputs(dir.path(), distinct_sets());
  fixture::child_options options;
  options.environment = {{"LD_PRELOAD", TBLEND_ALLOCATION_COUNTER},
                         {"TBLEND_ALLOCATION_COUNT_FILE", counts.file("count")}};
  EXPECT_EQ("", compare_outcome(run_deliverable(d, dir.path(), options), 0, ordinary_stop)) << d.name;
  const std::string count = read_text(counts.file("count"));
  // std::stol throws on empty text, so a run that left no count is reported as -1 instead.
  return count.empty() ? -1 : std::stol(count);
}
#endif

TEST(Counting, AllocationsDoNotGrowWithSteps) {
  if (sanitized_build()) GTEST_SKIP() << "allocation counting is not done in the sanitizer build";
#ifndef TBLEND_ALLOCATION_COUNTER
  GTEST_SKIP() << "the allocation counter is not built";
#else
  const long eight = allocations_of_run(deliverable_named("tblend-2079-2100"));
  const long eleven = allocations_of_run(deliverable_named("tblend-2030-2060"));
  const long thirteen = allocations_of_run(deliverable_named("tblend-2065-2100"));
  std::cout << "heap allocations of a complete run: 8 steps " << eight << ", 11 steps " << eleven << ", 13 steps "
            << thirteen << "\n";
  // Two runs without a count would both be -1 and compare equal, so this check comes first. A
  // single allocation per step would already set the two counts 5 apart.
  ASSERT_GT(eight, 0) << "no count was written";
  EXPECT_EQ(eight, thirteen);
#endif
}

std::string find_strace() {
  for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
    const std::string path = std::string(dir) + "/strace";
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

// Counts the write calls of a traced run per file name (the last part of the
// path that strace prints for each descriptor).
std::map<std::string, int> writes_per_file(const std::string& log) {
  // A line such as write(5</tmp/a/fort.71>, "...", 4096) = 4096 adds one under fort.71. A
  // descriptor name without a slash is kept whole, since rfind then gives npos and npos + 1 is 0.
  std::map<std::string, int> writes;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    const std::size_t call = line.find("write(");
    if (call == std::string::npos) continue;
    const std::size_t open = line.find('<', call), close = line.find('>', open);
    if (open == std::string::npos || close == std::string::npos) continue;
    const std::string path = line.substr(open + 1, close - open - 1);
    ++writes[path.substr(path.rfind('/') + 1)];
  }
  return writes;
}

TEST(Counting, OutputsAreWrittenInWholeStreamBuffers) {
  if (sanitized_build()) GTEST_SKIP() << "write counting is not done in the sanitizer build";
  const std::string strace = find_strace();
  if (strace.empty()) GTEST_SKIP() << "strace is not installed: write calls not counted";
  const deliverable& d = deliverable_named("tblend-2065-2100");
  fixture::scratch_directory dir, trace;
  write_inputs(dir.path(), distinct_sets());
  const std::string log = trace.file("writes");
  const std::string program = program_path(d);
  const fixture::child_outcome outcome = fixture::run_in_child(
      [&] {
        // Inherited FOR variables would point the inputs at other paths than those just written.
        for (const char* name : {"FOR064", "FOR065", "FOR066", "NO_STOP_MESSAGE"}) unsetenv(name);
        // The -y option prints the path beside each descriptor, which writes_per_file relies on;
        // -o keeps the trace out of the error output that is compared below.
        execl(strace.c_str(), strace.c_str(), "-f", "-qq", "-e", "trace=write", "-y", "-o", log.c_str(),
              program.c_str(), nullptr);
        // Reached only when execl fails; status 99 then fails the comparison with 0.
        _exit(99);
      },
      {.working_directory = dir.path()});
  ASSERT_EQ("", compare_outcome(outcome, 0, ordinary_stop));
  const std::map<std::string, int> writes = writes_per_file(log);
  for (const output_kind& kind : output_kinds()) {
    const std::string name = output_file_name(d, kind);
    struct stat info {};
    ASSERT_EQ(stat(dir.file(name).c_str(), &info), 0) << name;
    // One write per full block plus one for the remainder: with blocks of 4096, 4,056 bytes allow
    // 0 + 1 = 1 call and 10,000 bytes allow 2 + 1 = 3.
    const long bound = info.st_size / info.st_blksize + 1;
    const int count = writes.count(name) ? writes.at(name) : 0;
    std::cout << name << ": " << info.st_size << " bytes, " << count << " write calls, at most " << bound
              << " allowed (buffer " << info.st_blksize << ")\n";
    // Without a lower bound, a file name absent from the trace would count 0 and pass.
    EXPECT_GE(count, 1) << name;
    EXPECT_LE(count, bound) << name;
  }
}

} // namespace
} // namespace programs
