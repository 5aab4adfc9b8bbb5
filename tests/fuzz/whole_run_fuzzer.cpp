// libFuzzer target: whole runs of the fuzz preset in this process, with the
// input bytes as the unit-65 input, once as the file fort.65 (the inputs
// connected at their first reads), once through a pipe (the inputs connected
// at start) and once through a FIFO that a writer thread feeds (connected at
// its first read), and also as the SGTMP table file found in place before
// each run. Each outcome must be the one that expect_run works out (a complete
// run with status 0 or the fatal diagnostic with status 127, the exact
// standard error, the exact table files); anything else aborts, as does a
// sanitizer report or a hang, and libFuzzer reports the input that did it.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <csignal>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "blender/run_blender.h"
#include "blender/unit_table.h"
#include "expected_run.h"
#include "fuzz_preset.h"
#include "run_ending.h"

namespace {

// The directory in which every run takes place, with the partner sets the
// runs read. Made by LLVMFuzzerInitialize, removed at exit; read by each run.
struct workplace {
  std::string path;
  int directory = -1; // descriptor of path
  int home = -1;      // descriptor of the directory the fuzzer started in
  std::vector<fixture::record> set66, set64;
};

workplace the_workplace;

constexpr const char* input_names[] = {"fort.66", "fort.65", "fort.64"};

// The FIFO through which the third run of each input reads unit 65.
constexpr const char* fifo_name = "unit 65 fifo";

void remove_workplace() {
  for (const char* name : input_names) unlinkat(the_workplace.directory, name, 0);
  unlinkat(the_workplace.directory, fifo_name, 0);
  for (const char* name : fuzz::output_names) unlinkat(the_workplace.directory, name, 0);
  rmdir(the_workplace.path.c_str());
}

// Ends the fuzzer with a finding; the input that did it is saved by libFuzzer.
[[noreturn]] void give_up(const std::string& why) {
  std::fprintf(stderr, "tblend-fuzz: %s\n", why.c_str());
  remove_workplace();
  std::abort();
}

void enter(int directory) {
  if (fchdir(directory) != 0) give_up("cannot change directory");
}

// The files as every run must find them: the input bytes as fort.65 and as the
// SGTMP file, no other table file.
void lay_out_files(const fixture::bytes& input) {
  fixture::write_file("fort.65", input);
  fixture::write_file(fuzz::output_names[0], input);
  for (std::size_t i = 1; i < fuzz::output_names.size(); ++i) unlink(fuzz::output_names[i]);
}

// A pipe that holds the input bytes and has no writer left, so that it ends
// where the input does; FOR065 names it while it is open. Empty when the
// input does not fit in a pipe.
class input_pipe {
public:
  explicit input_pipe(const fixture::bytes& input) {
    int ends[2];
    if (pipe(ends) != 0) give_up("cannot make a pipe");
    read_end_ = ends[0];
    const int capacity = fcntl(ends[1], F_SETPIPE_SZ, static_cast<int>(std::max<std::size_t>(input.size(), 4096)));
    if (capacity >= 0 && static_cast<std::size_t>(capacity) >= input.size() &&
        write(ends[1], input.data(), input.size()) == static_cast<ssize_t>(input.size())) {
      path_ = "/dev/fd/" + std::to_string(read_end_);
      setenv("FOR065", path_.c_str(), 1);
    }
    close(ends[1]);
  }
  ~input_pipe() {
    unsetenv("FOR065");
    close(read_end_);
  }
  input_pipe(const input_pipe&) = delete;
  input_pipe& operator=(const input_pipe&) = delete;

  const std::string& path() const { return path_; }

private:
  int read_end_ = -1;
  std::string path_;
};

// A writer thread that feeds the input bytes into the FIFO, which FOR065
// names while the object lives. It opens the FIFO when the run connects it,
// writes what the run takes, and ends when the run's stream goes: a write to
// a FIFO whose reader has gone fails (SIGPIPE is ignored). A run that never
// connects the FIFO releases the writer when the object goes.
class fifo_feeder {
public:
  explicit fifo_feeder(const fixture::bytes& input) : writer_([input] { feed(input); }) {
    setenv("FOR065", fifo_name, 1);
  }
  ~fifo_feeder() {
    unsetenv("FOR065");
    // Lets a writer still waiting in its open go on; its writes then fail.
    const int reader = openat(the_workplace.directory, fifo_name, O_RDONLY | O_NONBLOCK);
    if (reader >= 0) close(reader);
    writer_.join();
  }
  fifo_feeder(const fifo_feeder&) = delete;
  fifo_feeder& operator=(const fifo_feeder&) = delete;

private:
  static void feed(const fixture::bytes& input) {
    const int fd = openat(the_workplace.directory, fifo_name, O_WRONLY);
    if (fd < 0) return;
    std::size_t done = 0;
    while (done < input.size()) {
      const ssize_t wrote = write(fd, input.data() + done, input.size() - done);
      if (wrote <= 0) break;
      done += static_cast<std::size_t>(wrote);
    }
    close(fd);
  }

  std::thread writer_;
};

// Standard error of the body, kept in memory while the object lives. The body
// writes there through the C stream only, so the stream is swapped for one in
// memory; the sanitizers and libFuzzer still write to the real one.
class stderr_capture {
public:
  stderr_capture() : capture_(open_memstream(&text_, &length_)), real_(stderr) {
    if (!capture_) give_up("cannot capture standard error");
    stderr = capture_;
  }
  ~stderr_capture() {
    stderr = real_;
    std::fclose(capture_);
    std::free(text_);
  }
  stderr_capture(const stderr_capture&) = delete;
  stderr_capture& operator=(const stderr_capture&) = delete;

  std::string text() {
    std::fflush(capture_);
    return std::string(text_, length_);
  }

private:
  char* text_ = nullptr;
  std::size_t length_ = 0;
  std::FILE* capture_;
  std::FILE* real_;
};

// Runs the body with the preset to its end and returns the status it ended
// with; what it wrote on standard error goes to standard_error.
int run_whole(const tblend::build_preset& preset, std::string& standard_error) {
  stderr_capture capture;
  fuzz::clear_exception_flags();
  int status = -1;
  try {
    tblend::run_blender(preset);
  } catch (const fuzz::run_ended& end) {
    status = end.status;
  }
  // The work of the exit handler after a normal end, where a failed close
  // turns the end into the fatal one. After a fatal end the real process
  // closes nothing; here the units must still go, and as every fatal end comes
  // before the first write, flushing them moves no byte.
  try {
    tblend::close_all_units();
  } catch (const fuzz::run_ended& end) {
    status = end.status;
  }
  standard_error = capture.text();
  return status;
}

std::string difference(const fixture::bytes& expected, const fixture::bytes& actual) {
  std::size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  return std::to_string(actual.size()) + " bytes (" + std::to_string(expected.size()) +
         " expected), first difference at offset " + std::to_string(at);
}

void check(const fuzz::expected_run& expected, int status, const std::string& standard_error,
           const std::array<fixture::bytes, 5>& outputs) {
  std::string problems;
  if (status != expected.status)
    problems += "ended with status " + std::to_string(status) + ", expected " + std::to_string(expected.status) + "\n";
  if (standard_error != expected.standard_error)
    problems += "standard error:\n--- expected\n" + expected.standard_error + "--- actual\n" + standard_error;
  for (std::size_t i = 0; i < outputs.size(); ++i)
    if (outputs[i] != expected.outputs[i])
      problems += std::string(fuzz::output_names[i]) + ": " + difference(expected.outputs[i], outputs[i]) + "\n";
  if (!problems.empty()) give_up("the run went wrong:\n" + problems);
}

// One whole run with the input from the given source, checked.
void run_and_check(const fixture::bytes& input, const fuzz::unit65_source& source, const tblend::build_preset& preset) {
  enter(the_workplace.directory);
  lay_out_files(input);
  std::string standard_error;
  const int status = run_whole(preset, standard_error);
  std::array<fixture::bytes, 5> outputs;
  for (std::size_t i = 0; i < outputs.size(); ++i) outputs[i] = fixture::read_file(fuzz::output_names[i]);
  enter(the_workplace.home);
  check(fuzz::expect_run(input, source, the_workplace.set66, the_workplace.set64), status, standard_error, outputs);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (const char* name : {"FOR064", "FOR065", "FOR066", "NO_STOP_MESSAGE"}) unsetenv(name);
  const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string path = std::string(base) + "/tblend-fuzz-XXXXXX";
  if (!mkdtemp(path.data())) give_up("cannot make a directory in " + std::string(base));
  workplace& w = the_workplace;
  w.path = path;
  w.directory = open(path.c_str(), O_RDONLY | O_DIRECTORY);
  w.home = open(".", O_RDONLY | O_DIRECTORY);
  if (w.directory < 0 || w.home < 0) give_up("cannot open " + path);
  std::atexit(remove_workplace);
  std::signal(SIGPIPE, SIG_IGN);
  if (mkfifoat(w.directory, fifo_name, 0600) != 0) give_up("cannot make a FIFO in " + path);
  w.set66 = fixture::synthetic_set(66);
  w.set64 = fixture::synthetic_set(64);
  fixture::write_file(path + "/fort.66", fixture::framed_set(w.set66));
  fixture::write_file(path + "/fort.64", fixture::framed_set(w.set64));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fixture::bytes input(data, data + size);
  try {
    run_and_check(input, fuzz::unit65_source{}, fuzz::preset);
    const input_pipe piped(input);
    if (!piped.path().empty())
      run_and_check(input, fuzz::unit65_source{true, piped.path()}, fuzz::preset_connecting_at_start);
    {
      const fifo_feeder feeder(input);
      run_and_check(input, fuzz::unit65_source{true, fifo_name}, fuzz::preset);
    }
  } catch (const std::exception& e) {
    give_up(e.what());
  }
  return 0;
}
