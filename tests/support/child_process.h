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
  // Run as a user whom file modes refuse: uid and gid 65534 when the test
  // runs as root, the test's own user otherwise. A file of mode 0444 or a
  // directory of mode 0555 then refuses the child a write either way.
  bool unprivileged = false;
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

// Runs the program with no arguments. The program is opened, and the
// child's working directory entered, before the child drops its privileges,
// so that a child of uid 65534 needs to reach neither by its path: the
// checkout, or the temporary directory, may lie under a directory of mode
// 0700.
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
