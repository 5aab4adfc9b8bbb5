// Runs that end on the failure road: one fatal diagnostic, byte for byte,
// status 127, nothing on standard output, and on disk exactly what the run
// had done before the failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sched.h>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "programs/program_run.h"
#include "support/expected_diagnostic.h"

namespace programs {
namespace {

namespace fs = std::filesystem;
using fixture::scratch_directory;

using setup = std::function<void(const std::string& dir)>;

// Writes fort.<unit> in the directory: a complete set, or its first records.
void write_set(const std::string& dir, int unit, std::size_t records = 26) {
  table t = distinct_sets().of(unit);
  t.resize(records);
  fixture::write_file(dir + "/fort." + std::to_string(unit), fixture::framed_set(t));
}

// Complete sets for the units named, none for the others.
setup only(std::vector<int> units) {
  return [units](const std::string& dir) {
    for (int unit : units) write_set(dir, unit);
  };
}

// Complete sets, except that the unit's input ends after the given records.
setup cut(int unit, std::size_t records) {
  return [unit, records](const std::string& dir) {
    for (int u : {66, 65, 64}) write_set(dir, u, u == unit ? records : 26);
  };
}

// Modes by name in a case's directory, "." naming the directory itself.
using entry_modes = std::vector<std::pair<std::string, mode_t>>;

// Sets the modes and returns what they were, last first, so that setting
// those undoes it.
entry_modes set_modes(const std::string& dir, const entry_modes& wanted) {
  entry_modes previous;
  for (const auto& [name, mode] : wanted) {
    const std::string path = dir + "/" + name;
    previous.insert(previous.begin(), {name, static_cast<mode_t>(fs::status(path).permissions())});
    if (chmod(path.c_str(), mode) != 0) throw std::runtime_error("chmod " + path);
  }
  return previous;
}

// Stands in a case's list of created files for the five outputs.
const std::string outputs = "(the five outputs)";

struct failure_case {
  std::string name;
  std::string program;
  setup prepare;
  std::string err;
  std::vector<std::string> created; // files that the run leaves behind, all empty
  std::vector<std::pair<std::string, std::optional<std::string>>> environment = {};
  // Set for the run only, which is then made as a user whom modes refuse.
  entry_modes modes = {};
};

void PrintTo(const failure_case& c, std::ostream* os) { *os << c.name; }

using expected::connected_file_line;
using expected::direct_access;
using expected::sequential_access;

// The diagnostic in the layer-error form and in the host-error form.
std::string layer_error(int number, std::string_view kind, int unit, std::string_view text,
                        const std::string& file_line, std::string_view program, int line) {
  return expected::layer_error_head(number, kind, unit, text) + file_line + expected::location_line(program, line);
}

std::string host_error(int number, std::string_view kind, int unit, const std::string& file_line,
                       std::string_view program, int line) {
  return expected::host_error_lines(number, kind, unit) + file_line + expected::location_line(program, line);
}

using expected::read_kind;

std::string past_eof(int unit, const std::string& file, int record, const std::string& program, int line) {
  return layer_error(217, read_kind, unit, "attempt to read past end of file",
                     connected_file_line(file, sequential_access, record), program, line);
}

std::string missing(int unit, const std::string& program, int line) {
  return layer_error(209, read_kind, unit, "'OLD' specified for file which does not exist", "", program, line);
}

std::vector<failure_case> failure_cases() {
  const std::string t2030 = "tblend-2030-2060", t2065 = "tblend-2065-2100";
  std::vector<failure_case> cases;
  // No input at all: only tblend-2030-2060 connects its inputs at start and
  // so creates them, empty; the others stop at the first read of unit 66.
  const std::pair<std::string, int> first_reads[] = {
      {"tblend-2015-2041", 161}, {"tblend-2020-2041", 161}, {"tblend-2045-2071", 162},      {"tblend-2065-2100", 162},
      {"tblend-2079-2100", 162}, {"tblend-1983-2005", 161}, {"tblend-1983-2005-trial", 162}};
  for (const auto& [program, line] : first_reads) {
    std::string name = "NoInputs_" + program.substr(7);
    std::replace(name.begin(), name.end(), '-', '_');
    cases.push_back({name, program, only({}), missing(66, program, line), {outputs}});
  }
  cases.push_back({"NoInputs_2030_2060",
                   t2030,
                   only({}),
                   past_eof(66, "fort.66", 1, t2030, 162),
                   {outputs, "fort.66", "fort.65", "fort.64"}});

  cases.push_back({"Unit64MissingCreatedEmpty",
                   t2030,
                   only({66, 65}),
                   past_eof(64, "fort.64", 1, t2030, 336),
                   {outputs, "fort.64"}});
  cases.push_back({"Unit65EndsAfter8Records", t2030, cut(65, 8), past_eof(65, "fort.65", 9, t2030, 263), {outputs}});
  cases.push_back({"Unit64Record3Holds37Values",
                   t2030,
                   [](const std::string& dir) {
                     only({66, 65})(dir);
                     table t = distinct_sets().s64;
                     t[2].resize(37);
                     fixture::write_file(dir + "/fort.64", fixture::framed_set(t));
                   },
                   layer_error(219, read_kind, 64, "attempt to read/write past end of record",
                               connected_file_line("fort.64", sequential_access, 3), t2030, 343),
                   {outputs}});
  cases.push_back({"InputNamesAnOutput",
                   t2030,
                   only({65, 64}),
                   layer_error(207, "OPEN", 71, "file is already connected to another unit",
                               " File name = co2_SGTMP_2030_2060_RCP85.bin\n", t2030, 141),
                   {"co2_SGTMP_2030_2060_RCP85.bin"},
                   {{"FOR066", "co2_SGTMP_2030_2060_RCP85.bin"}}});

  // Refusals by the host, for a process whom modes refuse: a directory of
  // mode 0555 lets no one but root create a file, a file of mode 0 lets no
  // one but root read it.
  cases.push_back({"OutputNotCreatable",
                   t2030,
                   only({66, 65, 64}),
                   host_error(EACCES, "OPEN", 71, " File name = co2_SGTMP_2030_2060_RCP85.bin\n", t2030, 141),
                   {},
                   {},
                   {{".", 0555}}});
  cases.push_back({"InputNotReadable",
                   t2065,
                   only({66, 65, 64}),
                   host_error(EACCES, read_kind, 66, "", t2065, 162),
                   {outputs},
                   {},
                   {{"fort.66", 0}, {".", 0777}}});
  cases.push_back({"InputNotCreatableAtStart",
                   t2030,
                   only({66, 65}),
                   host_error(EACCES, "OPEN", 64, "", t2030, 136),
                   {},
                   {},
                   {{".", 0555}}});

  // A path with directories and blanks, a trailing one included, is printed
  // as the variable gives it. The file is empty: the run ends at the first
  // read of unit 65, after the whole of set 66.
  const std::string odd_path = "sets of  65/run 1/unit 65 ";
  cases.push_back({"PathWithBlanksPrintedUnchanged",
                   t2065,
                   [odd_path](const std::string& dir) {
                     only({66, 64})(dir);
                     fs::create_directories(dir + "/sets of  65/run 1");
                     std::ofstream(dir + "/" + odd_path).flush();
                   },
                   past_eof(65, odd_path, 1, t2065, 249),
                   {outputs},
                   {{"FOR065", odd_path}}});

  // Every deliverable needs all three sets, also one its steps never blend.
  cases.push_back(
      {"UnusedSet64Missing", "tblend-2015-2041", only({66, 65}), missing(64, "tblend-2015-2041", 335), {outputs}});
  cases.push_back({"UnusedSet64Short",
                   "tblend-2015-2041",
                   cut(64, 20),
                   past_eof(64, "fort.64", 21, "tblend-2015-2041", 369),
                   {outputs}});
  cases.push_back({"UnusedSet66Short",
                   "tblend-2079-2100",
                   cut(66, 14),
                   past_eof(66, "fort.66", 15, "tblend-2079-2100", 189),
                   {outputs}});
  cases.push_back(
      {"Unit65MissingNotCreated", "tblend-1983-2005", only({66, 64}), missing(65, "tblend-1983-2005", 248), {outputs}});
  return cases;
}

class FailureRun : public testing::TestWithParam<failure_case> {};

TEST_P(FailureRun, WritesOneDiagnosticAndLeavesWhatWasDone) {
  const failure_case& c = GetParam();
  const deliverable& d = deliverable_named(c.program);
  scratch_directory dir;
  c.prepare(dir.path());
  directory_files expected = files_under(dir.path());
  fixture::child_options options;
  options.environment = c.environment;
  options.unprivileged = !c.modes.empty();
  const entry_modes previous = set_modes(dir.path(), c.modes);
  EXPECT_EQ("", compare_outcome(run_deliverable(d, dir.path(), options), 127, c.err));
  set_modes(dir.path(), previous); // lets the test, which need not be root, read what the run left
  for (const std::string& name : c.created) {
    if (name != outputs)
      expected[name] = {};
    else
      for (const output_kind& kind : output_kinds()) expected[output_file_name(d, kind)] = {};
  }
  EXPECT_EQ("", compare_files(expected, files_under(dir.path())));
}

INSTANTIATE_TEST_SUITE_P(Cases, FailureRun, testing::ValuesIn(failure_cases()),
                         [](const testing::TestParamInfo<failure_case>& info) { return info.param.name; });

// Writes the whole text to a file of the process's own, such as
// /proc/self/uid_map.
bool write_whole(const char* path, const std::string& text) {
  const int fd = open(path, O_WRONLY);
  if (fd < 0) return false;
  const bool whole = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return close(fd) == 0 && whole;
}

// Gives the calling process mounts of its own, which no other process sees.
// Root needs only a mount namespace; another user first enters a user
// namespace in which it keeps its uid and gid and may mount, where the host
// allows one.
bool enter_private_mounts() {
  if (geteuid() == 0) {
    if (unshare(CLONE_NEWNS) != 0) return false;
  } else {
    const std::string uid = std::to_string(geteuid()), gid = std::to_string(getegid());
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !write_whole("/proc/self/uid_map", uid + " " + uid + " 1\n") ||
        !write_whole("/proc/self/setgroups", "deny") || !write_whole("/proc/self/gid_map", gid + " " + gid + " 1\n"))
      return false;
  }
  return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// The DATA file of tblend-2030-2060 lies on a device with room for 21 pages
// (86,016 bytes). The stream hands the file whole 4096-byte blocks; the block
// that starts at byte 86,016 is first handed over while record 15 (step 3,
// second matrix) is written, and is refused for lack of space. The run is
// done in a mount namespace of its own, whose small device vanishes with it;
// the child keeps a copy of what reached the device.
TEST(FailureRunDevice, DataWriteRefusedForLackOfSpace) {
  const deliverable& d = deliverable_named("tblend-2030-2060");
  const output_kind& data = output_kinds()[2];
  scratch_directory dir;
  only({66, 65, 64})(dir.path());
  const std::string data_name = output_file_name(d, data);
  fs::create_directory(dir.file("small"));
  fs::create_symlink("small/" + data_name, dir.file(data_name));
  directory_files expected = files_under(dir.path());

  constexpr int no_namespace = 99;
  const std::string program = program_path(d);
  const fixture::child_outcome outcome = fixture::run_in_child(
      [&] {
        if (!enter_private_mounts() || mount("tblend-small", "small", "tmpfs", 0, "size=86016") != 0)
          _exit(no_namespace);
        const pid_t pid = fork();
        if (pid == 0) {
          for (const char* name : {"FOR064", "FOR065", "FOR066", "NO_STOP_MESSAGE"}) unsetenv(name);
          execl(program.c_str(), program.c_str(), nullptr);
          _exit(98);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        fs::copy_file("small/" + data_name, "data.kept");
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 200);
      },
      {.working_directory = dir.path()});
  if (outcome.exited && outcome.status == no_namespace)
    GTEST_SKIP() << (geteuid() == 0 ? "cannot mount a small device in a mount namespace here"
                                    : "needs root, or a user namespace that may mount, to mount a small device");

  EXPECT_EQ("",
            compare_outcome(outcome, 127,
                            host_error(ENOSPC, "unformatted write", 73,
                                       connected_file_line(data_name, direct_access, 15), "tblend-2030-2060", 736)));
  // The other outputs had all their records still in their buffers.
  for (const output_kind& kind : output_kinds())
    if (kind.unit != data.unit) expected[output_file_name(d, kind)] = {};
  bytes reached = expected_file(d, data, distinct_sets());
  reached.resize(86016);
  expected["data.kept"] = reached;
  EXPECT_EQ("", compare_files(expected, files_under(dir.path())));
}

} // namespace
} // namespace programs
