// Runs a program, or a piece of test code, as a child process in a directory
// of its own, and collects what it printed and how it ended.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fixture {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class scratch_directory {
public:
  scratch_directory();
  ~scratch_directory();
  scratch_directory(const scratch_directory&) = delete;
  scratch_directory& operator=(const scratch_directory&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
  std::string path_;
};

struct child_options {
  std::string working_directory{};
  // Variables to set (a value) or to remove (no value), on top of the
  // test's own environment.
  std::vector<std::pair<std::string, std::optional<std::string>>> environment{};
  bool unprivileged = false;                      // run as uid and gid 65534
  std::optional<unsigned long> file_size_limit{}; // RLIMIT_FSIZE in bytes, SIGXFSZ ignored
  bool close_stderr = false;                      // start with standard error closed
  std::optional<std::string> stderr_path{};       // standard error goes to this file
  // A child still running after this long is killed and reported as hung, so
  // that a run that would wait for ever fails its own test, not the suite.
  std::chrono::milliseconds time_limit{std::chrono::seconds(30)};
};

struct child_outcome {
  bool exited = false;    // false: ended by a signal
  int status = -1;        // exit status, or the signal number
  bool timed_out = false; // killed at the time limit
  std::string out;     // standard output
  std::string err;     // standard error, unless redirected or closed
};

// Runs the program with no arguments.
child_outcome run_program(const std::string& program, const child_options& options);

// Runs body in a forked child; a body that returns ends the child with
// status 0.
child_outcome run_in_child(const std::function<void()>& body, const child_options& options);

// How the child ended, for failure messages: "exit status 127", "signal 11"
// or "hung: killed at its time limit".
std::string how_it_ended(const child_outcome& outcome);

// Names the first line where two texts differ, for failure messages.
std::string first_difference(const std::string& expected, const std::string& actual);

} // namespace fixture
