// Times two programs against each other in paired runs:
//
//   tblend-bench-pairs PAIRS DIR_A PROGRAM_A DIR_B PROGRAM_B [ARGUMENT_B]
//
// Each pair runs A in DIR_A and B in DIR_B once each, A first in even pairs
// and B first in odd ones, so that neither gains from running second. Before
// every run the output files of the previous one ("co2_*.bin") are removed
// from its directory, outside the timed span, so that every run creates its
// files afresh. A run is timed from the fork to the end of the wait, with
// standard output and standard error sent to /dev/null; a run that does not
// end with status 0 stops the benchmark.
//
// Prints one line: the median time of A and of B in microseconds, and the
// median over the pairs of A's time divided by B's.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct program {
  std::string directory;
  std::vector<char*> argv; // null-terminated
};

void remove_outputs(const std::string& directory) {
  DIR* dir = opendir(directory.c_str());
  if (!dir) {
    std::perror(directory.c_str());
    std::exit(1);
  }
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.rfind("co2_", 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".bin") == 0)
      unlink((directory + "/" + name).c_str());
  }
  closedir(dir);
}

double now_us() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

double timed_run(const program& p) {
  remove_outputs(p.directory);
  const double start = now_us();
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0 || chdir(p.directory.c_str()) != 0) _exit(126);
    execv(p.argv[0], p.argv.data());
    _exit(126);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) {
    std::perror("tblend-bench-pairs");
    std::exit(1);
  }
  const double elapsed = now_us() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "tblend-bench-pairs: %s in %s did not end with status 0\n", p.argv[0], p.directory.c_str());
    std::exit(1);
  }
  return elapsed;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 6 || argc > 7 || std::atoi(argv[1]) < 1) {
    std::fprintf(stderr, "usage: tblend-bench-pairs PAIRS DIR_A PROGRAM_A DIR_B PROGRAM_B [ARGUMENT_B]\n");
    return 2;
  }
  const int pairs = std::atoi(argv[1]);
  program a{argv[2], {argv[3], nullptr}};
  program b{argv[4], {argv[5], nullptr}};
  if (argc == 7) b.argv.insert(b.argv.begin() + 1, argv[6]);

  std::vector<double> time_a, time_b, ratio;
  for (int i = 0; i < pairs; ++i) {
    double ta, tb;
    if (i % 2 == 0) {
      ta = timed_run(a);
      tb = timed_run(b);
    } else {
      tb = timed_run(b);
      ta = timed_run(a);
    }
    time_a.push_back(ta);
    time_b.push_back(tb);
    ratio.push_back(ta / tb);
  }
  std::printf("%.0f %.0f %.3f\n", median(time_a), median(time_b), median(ratio));
  return 0;
}
