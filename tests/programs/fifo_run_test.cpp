// Runs with FIFOs at the programs' paths. No connection waits for a writer:
// an output that is a FIFO is refused at once, inputs that are FIFOs are read
// whatever the order in which a writer feeds them, and an input whose writer
// ends early ends the run at its end of file. Every run has the child
// runner's time bound, so a run that would wait for ever fails its own case.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "programs/program_run.h"
#include "support/expected_diagnostic.h"

namespace programs {
namespace {

using fixture::scratch_directory;

constexpr std::chrono::seconds run_limit{10};

// What a writer process puts into one FIFO before it closes it.
struct feed {
  std::string path;
  bytes content;
};

// When the writer starts: at once, so that its first open waits for the
// program to connect that FIFO; or only once the program has connected the
// first FIFO it feeds, as a writer started after the program would.
enum class writer_start { before_program, after_program };

// A process that opens each FIFO for writing in turn, writes its content and
// closes it. It is killed with the object if it has not ended by then.
class fifo_writer {
public:
  fifo_writer(std::vector<feed> feeds, writer_start start) {
    pid_ = fork();
    if (pid_ == 0) {
      alarm(20); // a writer whose reader never comes must not outlive the test
      _exit(feed_all(feeds, start) ? 0 : 1);
    }
  }
  ~fifo_writer() {
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  fifo_writer(const fifo_writer&) = delete;
  fifo_writer& operator=(const fifo_writer&) = delete;

  // Called once the program has ended: true when the writer wrote
  // everything. A writer still waiting for a reader by then never will, so
  // it is given a moment to finish and then killed.
  bool wrote_everything() {
    int status = 0;
    for (int tries = 0; tries < 1000 && !waited_; ++tries) {
      waited_ = pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_;
      if (!waited_) usleep(1000);
    }
    return waited_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

private:
  // Opening a FIFO for writing without waiting fails with ENXIO while it has
  // no reader, so this polls for the program's connection.
  static int open_once_read(const std::string& path) {
    for (;;) {
      const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return fd;
      }
      if (errno != ENXIO) return -1;
      usleep(1000);
    }
  }

  static bool feed_all(const std::vector<feed>& feeds, writer_start start) {
    for (std::size_t i = 0; i < feeds.size(); ++i) {
      const feed& f = feeds[i];
      const bool wait_for_reader = i == 0 && start == writer_start::after_program;
      const int fd = wait_for_reader ? open_once_read(f.path) : open(f.path.c_str(), O_WRONLY);
      if (fd < 0) return false;
      const bool written = write(fd, f.content.data(), f.content.size()) == static_cast<ssize_t>(f.content.size());
      if (close(fd) != 0 || !written) return false;
    }
    return true;
  }

  pid_t pid_ = -1;
  bool waited_ = false;
};

void make_fifo(const std::string& path) {
  if (mkfifo(path.c_str(), 0644) != 0) throw std::runtime_error("mkfifo " + path + " failed");
}

bool is_fifo(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}

// The framed set of the unit, or its first records only.
bytes framed_records(const input_sets& sets, int unit, std::size_t records = 26) {
  table t = sets.of(unit);
  t.resize(records);
  return fixture::framed_set(t);
}

fixture::child_options bounded() {
  fixture::child_options options;
  options.time_limit = run_limit;
  return options;
}

// A FIFO at an output path cannot be positioned to count its records: the
// open fails with the host's refused seek, at once, and the run leaves the
// outputs opened before it created and empty.
TEST(FifoRun, AtAnOutputPathTheOpenIsRefusedAtOnce) {
  const input_sets sets = distinct_sets();
  for (const deliverable& d : all_deliverables()) {
    for (std::size_t k = 0; k < output_kinds().size(); ++k) {
      const output_kind& kind = output_kinds()[k];
      SCOPED_TRACE(d.name + ", FIFO at " + output_file_name(d, kind));
      scratch_directory dir;
      write_inputs(dir.path(), sets);
      directory_files expected = files_under(dir.path());
      const std::string name = output_file_name(d, kind);
      make_fifo(dir.file(name));
      const std::string err = expected::host_error_lines(ESPIPE, expected::open_kind, kind.unit) +
                              expected::given_name_line(name) + expected::location_line(d.name, d.open_lines[k]);
      const fixture::child_outcome outcome = run_deliverable(d, dir.path(), bounded());
      EXPECT_EQ("", compare_outcome(outcome, 127, err));
      if (outcome.timed_out) FAIL() << "stopped at the first run that hung";
      for (std::size_t before = 0; before < k; ++before) expected[output_file_name(d, output_kinds()[before])] = {};
      EXPECT_EQ("", compare_files(expected, files_under(dir.path())));
      EXPECT_TRUE(is_fifo(dir.file(name)));
    }
  }
}

// A FIFO at an output path that the user may only read is opened for
// reading, without waiting for a writer, and refused in the same way.
TEST(FifoRun, AtAnOutputPathThatMayOnlyBeReadTheOpenIsRefusedAtOnce) {
  const deliverable& d = deliverable_named("tblend-2015-2041");
  scratch_directory dir;
  write_inputs(dir.path(), distinct_sets());
  const directory_files expected = files_under(dir.path());
  const std::string name = output_file_name(d, output_kinds()[0]);
  make_fifo(dir.file(name));
  chmod(dir.file(name).c_str(), 0444);
  chmod(dir.path().c_str(), 0555); // the child may enter, and create nothing
  fixture::child_options options = bounded();
  options.unprivileged = true;
  const std::string err = expected::host_error_lines(ESPIPE, expected::open_kind, 71) +
                          expected::given_name_line(name) + expected::location_line(d.name, d.open_lines[0]);
  EXPECT_EQ("", compare_outcome(run_deliverable(d, dir.path(), options), 127, err));
  EXPECT_EQ("", compare_files(expected, files_under(dir.path())));
}

// tblend-2030-2060 connects its three inputs at start, 66, 65, 64, and reads
// them in that order. Whatever the order in which one writer feeds the three
// FIFOs, one after the other, and whether it starts before or after the
// program, the run completes with exact outputs.
TEST(FifoRun, InputsConnectedAtStartAreReadWhateverTheWritersOrder) {
  const deliverable& d = deliverable_named("tblend-2030-2060");
  const input_sets sets = distinct_sets();
  std::vector<int> order{64, 65, 66};
  do {
    for (const writer_start start : {writer_start::before_program, writer_start::after_program}) {
      std::string trace = "fed in the order";
      for (int unit : order) trace += " " + std::to_string(unit);
      SCOPED_TRACE(trace + (start == writer_start::before_program ? ", writer first" : ", program first"));
      scratch_directory dir;
      std::vector<feed> feeds;
      for (int unit : order) {
        make_fifo(dir.file(expected::input_file_name(unit)));
        feeds.push_back({dir.file(expected::input_file_name(unit)), framed_records(sets, unit)});
      }
      fifo_writer writer(feeds, start);
      const fixture::child_outcome outcome = run_deliverable(d, dir.path(), bounded());
      EXPECT_EQ("", compare_outcome(outcome, 0, ordinary_stop));
      if (outcome.timed_out) FAIL() << "stopped at the first run that hung";
      EXPECT_TRUE(writer.wrote_everything());
      EXPECT_EQ("", compare_files(with_expected_outputs({}, d, sets), files_under(dir.path())));
    }
  } while (std::next_permutation(order.begin(), order.end()));
}

// A FIFO input whose writer ends early ends the run at its end of file, as a
// pipe does: error 217, reporting record 1, under the read that met the end.
TEST(FifoRun, AnInputWhoseWriterEndsEarlyEndsAtItsEndOfFile) {
  const input_sets sets = distinct_sets();
  const struct {
    const char* program;
    std::size_t records_written; // of set 65; the read of the next one fails
    int group;                   // the group of that record: 0 sgtmp, 1 co21d, 2 co2data, ...
  } cases[] = {
      {"tblend-2030-2060", 8, 2}, // connects at start
      {"tblend-2030-2060", 0, 0},
      {"tblend-2065-2100", 8, 2}, // connects at first read
      {"tblend-2065-2100", 0, 0},
  };
  for (const auto& c : cases) {
    for (const writer_start start : {writer_start::before_program, writer_start::after_program}) {
      SCOPED_TRACE(std::string(c.program) + ", " + std::to_string(c.records_written) + " records written" +
                   (start == writer_start::before_program ? ", writer first" : ", program first"));
      const deliverable& d = deliverable_named(c.program);
      scratch_directory dir;
      write_inputs(dir.path(), sets);
      directory_files expected = files_under(dir.path());
      expected.erase("fort.65");
      const std::string fifo = dir.file("fort.65");
      std::remove(fifo.c_str());
      make_fifo(fifo);
      fifo_writer writer({{fifo, framed_records(sets, 65, c.records_written)}}, start);
      const std::string err =
          expected::layer_error_head(217, expected::read_kind, 65, "attempt to read past end of file") +
          expected::connected_file_line("fort.65", expected::sequential_access, 1) +
          expected::location_line(d.name, d.read_lines[1][c.group]);
      const fixture::child_outcome outcome = run_deliverable(d, dir.path(), bounded());
      EXPECT_EQ("", compare_outcome(outcome, 127, err));
      if (outcome.timed_out) FAIL() << "stopped at the first run that hung";
      EXPECT_TRUE(writer.wrote_everything());
      for (const output_kind& kind : output_kinds()) expected[output_file_name(d, kind)] = {};
      EXPECT_EQ("", compare_files(expected, files_under(dir.path())));
    }
  }
}

} // namespace
} // namespace programs
