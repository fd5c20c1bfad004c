#pragma once

// ExifTool, run as a program, as the independent reader and writer of XMP sidecars in tests.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/TemporaryFolder.hpp"

namespace vyr::test {

/// Runs exiftool with `arguments`, without a shell, and returns what it printed; throws when it
/// fails.
inline std::string runExifTool(const std::vector<std::string>& arguments) {
  const TemporaryFolder capture;
  const std::filesystem::path output = capture.get() / "out";
  const pid_t child = fork();
  if (child == 0) {
    const int outputFile = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(outputFile, STDOUT_FILENO);
    std::vector<char*> argv{const_cast<char*>("exiftool")};
    for (const auto& argument : arguments) {
      argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    execvp("exiftool", argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  std::ifstream stream(output);
  std::ostringstream text;
  text << stream.rdbuf();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("exiftool failed: " + text.str());
  }
  return text.str();
}

/// The XMP properties of a file as ExifTool reads them, keyed "XMP-prefix:Name", structures
/// whole.
inline nlohmann::json readXmp(const std::filesystem::path& file) {
  return nlohmann::json::parse(runExifTool({"-j", "-G1", "-struct", "-XMP:all", file.string()}))
      .at(0);
}

/// A sidecar written by ExifTool itself, as another application leaves one: keywords, a star
/// rating, a title and a face region.
inline void writeOtherApplicationsSidecar(const std::filesystem::path& sidecar) {
  runExifTool({"-q", "-XMP-dc:Title=Eiffel Tower", "-XMP-dc:Subject=holiday",
               "-XMP-lr:HierarchicalSubject=Places|Paris", "-XMP-digiKam:TagsList=Places/Paris",
               "-XMP-xmp:Rating=4",
               "-XMP-mwg-rs:RegionInfo={AppliedToDimensions={W=4000,H=3000,Unit=pixel},"
               "RegionList=[{Area={X=0.5,Y=0.4,W=0.1,H=0.2,Unit=normalized},Name=Anna,"
               "Type=Face}]}",
               sidecar.string()});
}

}  // namespace vyr::test
