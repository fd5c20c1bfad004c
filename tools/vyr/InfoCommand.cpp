/*
 * Builds the text for the version switch and prints the library version and inference devices.
 * versionText reads the default configuration and lists its own networks first, then the host
 * networks that have files under it, each with a short revision taken from its weights. A
 * configuration that cannot be read still leaves a usable text with the versions in it.
 */
#include "InfoCommand.hpp"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include <vyr/vyr.hpp>

#include "ExitStatus.hpp"
#include "configuration/HostConfiguration.hpp"
#include "rating/networks/HostNetworks.hpp"
#include "store/ContentFingerprint.hpp"

namespace vyr::host {

namespace {

// The first 12 hexadecimal digits of a file's fingerprint, which tell two revisions of a
// network's weights apart; "unreadable" when the file cannot be read.
std::string revisionOf(const std::filesystem::path& file) {
  std::ifstream stream(file, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(stream)),
                                        std::istreambuf_iterator<char>());
  // A file that cannot be opened sets the fail bit without the end-of-file bit, and so is told
  // apart from an empty file, which still gets a fingerprint.
  if (!stream.eof() && !stream) {
    return "unreadable";
  }
  return fingerprintOf(bytes).substr(0, 12);
}

}  // namespace

std::string versionText() {
  std::string text =
      std::string("vyr ") + vyr::getVersion() + "\nengine: OpenVINO " + VYR_ENGINE_VERSION + "\n";
  try {
    const HostConfiguration configuration = readHostConfiguration(VYR_DEFAULT_CONFIGURATION);
    text += "networks of " + configuration.file.string() + ":\n";
    const auto line = [&text](const std::string& name, const NetworkFiles& files) {
      text += "  " + name + "  " + files.descriptionFile.filename().string() + "  revision " +
              revisionOf(files.weightsFile) + "\n";
    };
    for (const NetworkConfiguration& network : configuration.networks) {
      line(network.name, {network.descriptionFile, network.weightsFile});
    }
    for (const HostNetwork& network : hostNetworks()) {
      // A host network that gives no files for this configuration is left out of the list.
      if (const auto files = network.files(configuration)) {
        line(network.label, *files);
      }
    }
  } catch (const ConfigurationError& error) {
    text += std::string("networks: none, the default configuration cannot be read: ") +
            error.what() + "\n";
  }
  // Both the normal path and the handler end the text with a line feed, so this removes just that
  // character.
  text.pop_back();  // CLI11 ends the text with its own line feed
  return text;
}

int printInfo() {
  std::cout << "vyr " << vyr::getVersion() << '\n';
  std::cout << "inference devices:";
  for (const auto& device : vyr::algorithms::neural_net_interface::getAvailableIntelDevices()) {
    std::cout << ' ' << device;
  }
  std::cout << '\n';
  return ALL_RATED;
}

}  // namespace vyr::host
