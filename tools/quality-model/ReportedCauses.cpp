/*
 * Holds the table of causes that the quality network reports and writes it as the JSON list that a
 * host reads beside the network.
 */
#include "ReportedCauses.hpp"

#include <fstream>
#include <stdexcept>

namespace vyr::tools::quality_model {

namespace {

// The output that holds the strengths (QualityNetworkGraph).
constexpr const char* CAUSE_LAYER = "causes";

}  // namespace

// The position is the link to the network: causesOf in Samples.cpp uses the same indices, such as
// 2 for "jpeg", here "compression".
const std::vector<ReportedCause>& reportedCauses() {
  static const std::vector<ReportedCause> causes = {
      {"blur", 4, 0.3F},           {"noise", 5, 0.3F},         {"compression", 6, 0.3F},
      {"under-exposure", 7, 0.3F}, {"over-exposure", 8, 0.3F}, {"low contrast", 9, 0.3F}};
  return causes;
}

std::filesystem::path writeCauseList(const std::filesystem::path& networkDescription) {
  std::filesystem::path list = networkDescription;
  // Replaces only the last extension: image-quality.xml gives image-quality.causes.json.
  list.replace_extension(".causes.json");
  std::ofstream file(list);
  file << "{\n  \"layer\": \"" << CAUSE_LAYER << "\",\n  \"causes\": [\n";
  const auto& causes = reportedCauses();
  for (std::size_t index = 0; index < causes.size(); ++index) {
    // Names go out unescaped, so they must hold no quotes or backslashes.
    file << "    { \"name\": \"" << causes[index].name
         << "\", \"tagIndex\": " << causes[index].tagIndex
         << ", \"threshold\": " << causes[index].threshold << " }"
         << (index + 1 < causes.size() ? ",\n" : "\n");
  }
  file << "  ]\n}\n";
  // Closing first flushes the buffer, so the test also catches late write errors.
  file.close();
  if (!file) {
    throw std::runtime_error("cannot write " + list.string());
  }
  return list;
}

}  // namespace vyr::tools::quality_model
