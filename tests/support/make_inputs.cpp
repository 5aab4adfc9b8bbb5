// Writes fort.66, fort.65 and fort.64 into the working directory: three valid
// reference sets of synthetic values, for running a deliverable by hand.
#include <cstdio>
#include <exception>

#include "support/fixture_writer.h"

int main() {
  try {
    for (int unit : {66, 65, 64}) {
      const std::string name = "fort." + std::to_string(unit);
      fixture::write_file(name, fixture::framed_set(fixture::synthetic_set(unit)));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tblend-make-inputs: %s\n", e.what());
    return 1;
  }
  return 0;
}
