/*
 * Forks a child with its output on two pipes, prepares it between fork and exec, reads the pipes
 * under a deadline and then collects the exit status. run_program and run_in_child share this path
 * and differ only in what the child does once it is prepared. Reading has to come before waiting,
 * because a child facing a full pipe would never end. Trouble during preparation cannot be thrown
 * across the fork, so it reaches the test as exit status 250 with a message on standard error.
 */
#include "support/child_process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fixture {

scratch_directory::scratch_directory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tblend-test-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so path_ can only be taken from the pattern
  // afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

scratch_directory::~scratch_directory() {
  // The error_code overloads keep the destructor from throwing, which would end the whole test
  // process.
  std::error_code ignored;
  // A test may leave entries that only their owner could remove otherwise.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

namespace {

[[noreturn]] void child_fails(const char* what) {
  const std::string text = std::string("child setup failed: ") + what + "\n";
  (void)!write(2, text.data(), text.size());
  // _exit skips the exit handlers and stdio buffers copied from the test, which would otherwise
  // run or print a second time.
  _exit(250);
}

// Runs in the child only. The steps that need the test's rights come first; at the end the groups
// go before the user id, because after setuid the child may no longer change them.
void prepare_child(const child_options& options, int out_fd, int err_fd) {
  if (dup2(out_fd, 1) < 0) child_fails("dup2 stdout");
  if (options.close_stderr) {
    close(2);
  } else if (options.stderr_path) {
    // Opened before the chdir below, so a relative path counts from the test's directory, not the
    // child's.
    const int fd = open(options.stderr_path->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || dup2(fd, 2) < 0) child_fails("stderr file");
    close(fd);
  } else if (dup2(err_fd, 2) < 0) {
    child_fails("dup2 stderr");
  }
  // Descriptors 1 and 2 now hold the pipes. The originals would stay open across exec, and a
  // leftover err_fd would keep the error pipe open when standard error is closed or redirected.
  close(out_fd);
  close(err_fd);
  // Gives the child an empty standard input. With standard error closed, this open may receive
  // descriptor 2; closing null_fd frees it again.
  const int null_fd = open("/dev/null", O_RDONLY);
  if (null_fd >= 0) dup2(null_fd, 0), close(null_fd);
  if (!options.working_directory.empty() && chdir(options.working_directory.c_str()) != 0) child_fails("chdir");
  // Applied in list order, so the last entry for a name wins.
  for (const auto& [name, value] : options.environment) {
    if (value)
      setenv(name.c_str(), value->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
  if (options.file_size_limit) {
    // An ignored signal stays ignored across exec, so a write beyond the limit fails with EFBIG
    // instead of killing the program.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{*options.file_size_limit, *options.file_size_limit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) child_fails("setrlimit");
  }
  // Everything above is done with the test's own rights: the working
  // directory is entered while it can still be reached by its path.
  if (options.unprivileged && geteuid() == 0 &&
      (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
    child_fails("drop privileges");
}

// Milliseconds from now until the deadline, at least 0.
int remaining_ms(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  // A negative timeout would make poll wait without end, so a deadline already past must become 0.
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

// Reads both pipes to their end, so that a child that prints much never
// blocks. At the deadline the child's process group is killed; its pipes
// then close and the reading ends.
void drain(pid_t pid, int out_fd, int err_fd, std::chrono::milliseconds limit, child_outcome& outcome) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&outcome.out, &outcome.err};
  int open_count = 2;
  while (open_count > 0) {
    // After the kill there is no deadline left, only the wait for the pipes to close.
    const int ready = poll(fds, 2, outcome.timed_out ? -1 : remaining_ms(deadline));
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (ready == 0) {
      outcome.timed_out = true;
      // The negative pid addresses the whole group: a surviving grandchild could hold the pipes
      // open and keep this loop waiting.
      kill(-pid, SIGKILL);
      continue;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char chunk[4096];
      // After a hang-up, read still delivers what the pipe holds and returns 0 only then, so the
      // last output is not lost.
      const ssize_t got = read(fds[i].fd, chunk, sizeof chunk);
      if (got > 0) {
        sinks[i]->append(chunk, static_cast<std::size_t>(got));
      } else {
        close(fds[i].fd);
        // poll skips negative descriptors, so a finished pipe no longer wakes the loop.
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
}

child_outcome run_forked(const std::function<void()>& in_child, const child_options& options) {
  int out_pipe[2], err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // A group of its own lets the timeout kill reach the child's descendants without hitting the
    // test.
    setpgid(0, 0);
    close(out_pipe[0]);
    close(err_pipe[0]);
    prepare_child(options, out_pipe[1], err_pipe[1]);
    in_child();
    _exit(0);
  }
  setpgid(pid, pid); // also here, so that the group exists before any kill
  // While the test held a write end itself, drain would never see the end of the pipe.
  close(out_pipe[1]);
  close(err_pipe[1]);
  child_outcome outcome;
  drain(pid, out_pipe[0], err_pipe[0], options.time_limit, outcome);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  outcome.exited = WIFEXITED(status);
  // Exit code 3 gives exited true and status 3; a SIGKILL gives exited false and status 9.
  outcome.status = outcome.exited ? WEXITSTATUS(status) : WTERMSIG(status);
  return outcome;
}

} // namespace

child_outcome run_program(const std::string& program, const child_options& options) {
  // Opened by the test itself; the child starts the program from this
  // descriptor, which needs only the program's own execute permission.
  const int program_fd = open(program.c_str(), O_RDONLY | O_CLOEXEC);
  if (program_fd < 0) throw std::runtime_error("cannot open " + program);
  struct closer {
    int fd;
    ~closer() { close(fd); }
  } const program_file{program_fd};
  return run_forked(
      [&program, program_fd] {
        char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
        // Returns only on failure. environ is read here, after prepare_child has changed it, so
        // the options reach the program.
        fexecve(program_fd, argv, environ);
        child_fails("fexecve");
      },
      options);
}

child_outcome run_in_child(const std::function<void()>& body, const child_options& options) {
  return run_forked(
      [&body] {
        body();
        // run_forked leaves through _exit, which would drop output still buffered by stdio.
        std::fflush(nullptr);
      },
      options);
}

std::string how_it_ended(const child_outcome& outcome) {
  // Checked first, since a child killed at the limit would otherwise read as "signal 9".
  if (outcome.timed_out) return "hung: killed at its time limit";
  return (outcome.exited ? "exit status " : "signal ") + std::to_string(outcome.status);
}

std::string first_difference(const std::string& expected, const std::string& actual) {
  std::size_t e = 0, a = 0;
  for (int line = 1;; ++line) {
    const std::size_t e_end = expected.find('\n', e), a_end = actual.find('\n', a);
    // The newline belongs to the line, so a missing last one counts: "b\n" against "b" differs.
    const std::string e_line = expected.substr(e, e_end == std::string::npos ? std::string::npos : e_end - e + 1);
    const std::string a_line = actual.substr(a, a_end == std::string::npos ? std::string::npos : a_end - a + 1);
    if (e_line != a_line)
      return "line " + std::to_string(line) + " differs:\n  expected: " + e_line + "\n  actual:   " + a_line;
    // Equal lines either both end in a newline or both end their text, so testing one side is
    // enough. After a final newline the next line is empty, and extra text on the other side is
    // still found.
    if (e_end == std::string::npos) return "no difference";
    e = e_end + 1;
    a = a_end + 1;
  }
}

} // namespace fixture
