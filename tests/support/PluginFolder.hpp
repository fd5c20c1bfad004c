#pragma once

// A temporary directory of the backend's own for one test: the test points TMPDIR at it, so the
// plug-in description files the backend creates there can be counted without seeing those of
// other test programs running at the same time. The backend removes each file as soon as the
// engine core has read it, so the folder watches for their creation: the kernel queues each
// event when it happens, and the test reads the queue when it asks, which leaves no race.

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/TemporaryFolder.hpp"

namespace vyr::test {

class PluginFolder {
 public:
  PluginFolder()
      : previous(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : ""),
        watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (watch < 0 || ::inotify_add_watch(watch, folder.string().c_str(), IN_CREATE) < 0) {
      throw std::runtime_error("PluginFolder: cannot watch " + folder.string());
    }
    ::setenv("TMPDIR", folder.string().c_str(), 1);
  }
  ~PluginFolder() {
    ::close(watch);
    if (previous.empty()) {
      ::unsetenv("TMPDIR");
    } else {
      ::setenv("TMPDIR", previous.c_str(), 1);
    }
  }
  PluginFolder(const PluginFolder&) = delete;
  PluginFolder& operator=(const PluginFolder&) = delete;

  const std::filesystem::path& get() const { return folder.get(); }

  /// How many description files have been created here so far, removed since or not: one for
  /// each engine core the backend created.
  std::size_t createdDescriptionFiles() {
    alignas(inotify_event) char buffer[4096];
    ssize_t length = 0;
    while ((length = ::read(watch, buffer, sizeof buffer)) > 0) {
      for (ssize_t offset = 0; offset < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
        if (event->len > 0 && isDescriptionFile(event->name)) {
          ++created;
        }
        offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return created;
  }

  /// The description files present now, by name.
  std::vector<std::filesystem::path> descriptionFiles() const {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder.get())) {
      if (isDescriptionFile(entry.path().filename().string())) {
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
  static bool isDescriptionFile(const std::string& name) {
    return name.rfind("vyr_plugins", 0) == 0 && std::filesystem::path(name).extension() == ".xml";
  }

  TemporaryFolder folder;
  std::string previous;
  int watch;
  std::size_t created = 0;
};

}  // namespace vyr::test
