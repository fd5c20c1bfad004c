#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vyr::tools::quality_model {

/// A cause of low quality that the network reports, one value of its output "causes": the
/// cause's name, the node of its tag in data/ImageQualityTags.xml, and the strength above
/// which a host gives the tag (0.3: a defect of that kind that a viewer notices).
struct ReportedCause {
  std::string name;
  unsigned int tagIndex;
  float threshold;
};

/// The causes in the order of the network's output "causes".
const std::vector<ReportedCause>& reportedCauses();

/// Writes the cause list that the host reads beside the network `networkDescription`
/// (`NAME.causes.json` beside `NAME.xml`) and returns its path. Throws std::runtime_error when
/// the file cannot be written.
std::filesystem::path writeCauseList(const std::filesystem::path& networkDescription);

}  // namespace vyr::tools::quality_model
