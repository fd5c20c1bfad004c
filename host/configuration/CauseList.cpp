/*
 * Derives the path of the cause list from a network description, returns nullopt when nothing
 * exists there, and otherwise lets a reader built on ConfigurationFileReader parse and check the
 * document.
 */
#include "CauseList.hpp"

#include <system_error>

#include "ConfigurationFileReader.hpp"

namespace vyr::host {

namespace {

class CauseListReader : public ConfigurationFileReader {
 public:
  using ConfigurationFileReader::ConfigurationFileReader;

  CauseConfiguration read(CauseThresholds thresholds) const {
    const nlohmann::json document = parse();
    const std::string where = "the cause list";
    requireObject(document, where);
    // Unknown keys are refused before the known ones are read, so a misspelt "layr" is reported as
    // unknown, not as a missing "layer".
    allowOnly(document, where, {"layer", "causes"});
    return {text(document, "layer", where),
            causeTags(member(document, "causes", where), "causes", where,
                      thresholds == CauseThresholds::MAY_NEVER_FIRE),
            path()};
  }
};

}  // namespace

std::filesystem::path causeListFileOf(const std::filesystem::path& networkDescription) {
  std::filesystem::path list = networkDescription;
  // Just the last extension is swapped: net.v2.xml gives net.v2.causes.json.
  return list.replace_extension(".causes.json");
}

std::optional<CauseConfiguration> readCauseListOf(const std::filesystem::path& networkDescription,
                                                  CauseThresholds thresholds) {
  const std::filesystem::path list = causeListFileOf(networkDescription);
  std::error_code error;
  if (!std::filesystem::exists(list, error)) {
    return std::nullopt;
  }
  return CauseListReader(list).read(thresholds);
}

}  // namespace vyr::host
