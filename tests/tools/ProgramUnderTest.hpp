#pragma once

// What the tests that run the built `vyr` program share: where it is, what a run gives back,
// and the network entries of the host configurations they write.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "support/TestNetworks.hpp"

namespace vyr::test {

inline const char* const PROGRAM = VYR_BUILD_DIR "/tools/vyr/vyr";
inline const char* const CASCADE =
    "/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml";

/// A finished run of the program: its exit status (-1 when a signal ended it) and what it
/// printed.
struct ProgramRun {
  int status = -1;
  std::string output;
  std::string errors;
};

inline std::string fileText(const std::filesystem::path& file) {
  std::ifstream stream(file, std::ios::binary);
  std::ostringstream text;
  text << stream.rdbuf();
  return text.str();
}

/// The host configuration's entry of a network whose files lie beside the configuration and
/// whose score is its layer "score".
inline nlohmann::json hostNetworkEntry(const std::string& name, const IrFiles& files, int width,
                                       int height) {
  return {{"name", name},
          {"engine", "intel"},
          {"description", std::filesystem::path(files.description).filename().string()},
          {"weights", std::filesystem::path(files.weights).filename().string()},
          {"inputWidth", width},
          {"inputHeight", height},
          {"layerUsedByTagger", "score"}};
}

/// A host configuration of the networks "landscape" (64 x 48) and "portrait" (48 x 64), the tag
/// file "tags.xml" beside it and the segmenters' names; the face search and the tags' thresholds
/// are the caller's to add.
inline nlohmann::json twoNetworkConfiguration(const IrFiles& landscape, const IrFiles& portrait) {
  return {{"networks",
           {hostNetworkEntry("landscape", landscape, 64, 48),
            hostNetworkEntry("portrait", portrait, 48, 64)}},
          {"landscapeNetwork", "landscape"},
          {"portraitNetwork", "portrait"},
          {"tagDefinitions", "tags.xml"},
          {"entireImageSegmenter", "whole image"},
          {"faceSegmenter", "faces"}};
}

}  // namespace vyr::test
