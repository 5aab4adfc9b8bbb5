/*
 * Builds table file names by appending, so SGTMP with label P gives co2_SGTMP_P.bin.
 */
#include "blender/output_files.h"

namespace tblend {

std::string output_file_name(std::string_view kind_token, std::string_view period_label) {
  std::string name = "co2_";
  name.append(kind_token).append("_").append(period_label).append(".bin");
  return name;
}

} // namespace tblend
