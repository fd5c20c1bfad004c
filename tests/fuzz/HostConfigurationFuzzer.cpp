// libFuzzer entry for the host configuration reader: the input is the text of a configuration
// file, written beside a network's two files, a tag file and a cascade, so that paths in it can
// resolve. Reading may fail only with ConfigurationError; any other exception, crash, sanitizer
// report or allocation beyond the limit is a finding. A configuration that was read must hold
// what the reader promises.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "configuration/HostConfiguration.hpp"

namespace {

const std::filesystem::path& folder() {
  static const std::filesystem::path made = [] {
    const auto path =
        std::filesystem::temp_directory_path() / ("vyr-config-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(path);
    for (const char* name : {"n.xml", "n.bin", "tags.xml", "cascade.xml"}) {
      std::ofstream(path / name) << "x";
    }
    return path;
  }();
  return made;
}

void checkPromises(const vyr::host::HostConfiguration& configuration) {
  const float low = configuration.lowQuality.threshold;
  const float high = configuration.highQuality.threshold;
  if (configuration.networks.empty() || !(low > 0.0F && low <= high && high < 1.0F)) {
    std::abort();
  }
  for (const auto& network : configuration.networks) {
    if (network.inputWidth == 0 || network.inputHeight == 0 || network.name.empty()) {
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path file = folder() / "host.json";
  {
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    stream.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  try {
    checkPromises(vyr::host::readHostConfiguration(file));
  } catch (const vyr::host::ConfigurationError&) {
  }
  return 0;
}
