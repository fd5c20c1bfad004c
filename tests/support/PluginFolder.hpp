#pragma once

// A temporary directory of the backend's own for one test: the test points TMPDIR at it, so the
// plug-in description files the backend writes there can be counted and read without seeing
// those of other test programs running at the same time.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/TemporaryFolder.hpp"

namespace vyr::test {

class PluginFolder {
 public:
  PluginFolder() : previous(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "") {
    ::setenv("TMPDIR", folder.string().c_str(), 1);
  }
  ~PluginFolder() {
    if (previous.empty()) {
      ::unsetenv("TMPDIR");
    } else {
      ::setenv("TMPDIR", previous.c_str(), 1);
    }
  }
  PluginFolder(const PluginFolder&) = delete;
  PluginFolder& operator=(const PluginFolder&) = delete;

  const std::filesystem::path& get() const { return folder.get(); }

  /// The description files written so far, by name.
  std::vector<std::filesystem::path> descriptionFiles() const {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder.get())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("vyr_plugins", 0) == 0 && entry.path().extension() == ".xml") {
        files.push_back(entry.path());
      }
    }
    std::sort(files.begin(), files.end());
    return files;
  }

  static std::string content(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  /// The text a description file naming `location` holds.
  static std::string expectedContent(const std::string& location) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n"
           "<ie><plugins><plugin name=\"CPU\" location=\"" +
           location + "\" /></plugins></ie>\n";
  }

 private:
  TemporaryFolder folder;
  std::string previous;
};

}  // namespace vyr::test
