// tblend-make-inputs: writes fort.66, fort.65 and fort.64 into the working
// directory, three valid reference sets of synthetic values, so that any of
// the eight programs can be run there by hand. Existing files of those names
// are replaced. It takes no arguments; the exit status is 0 when all three
// files are written, 1 with a message on standard error otherwise.
#include <cstdio>
#include <exception>
#include <string>

#include "tools/input_writer.h"

int main() {
  try {
    for (int unit : {66, 65, 64}) {
      const std::string name = "fort." + std::to_string(unit);
      inputs::write_file(name, inputs::framed_set(inputs::synthetic_set(unit)));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tblend-make-inputs: %s\n", e.what());
    return 1;
  }
  return 0;
}
