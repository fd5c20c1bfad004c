#pragma once

// The plug-in description file from which the engine core is created: it names the library of
// the CPU device plug-in.

#include <string>

namespace vyr::algorithms::neural_net_interface::implementation_wrapper {

/// The absolute location of the CPU plug-in's library in `libsPath`. An empty or relative
/// `libsPath` is taken relative to `engineFolder`, the folder of the engine's own library, so
/// that the engine never looks for the plug-in in the working directory or beside the
/// description file.
std::string cpuPluginLocation(const std::string& libsPath, const std::string& engineFolder);

/// A description file naming one plug-in location, which exists while this object lives: the
/// engine reads it once, when a core is created from it, so it is removed as soon as the core
/// exists.
class PluginDescriptionFile {
 public:
  /// Creates the file in the temporary directory, exclusively under a fresh name, so that an
  /// existing file or link is never opened, followed or overwritten. Throws std::runtime_error
  /// when the file cannot be created or completely written.
  explicit PluginDescriptionFile(const std::string& pluginLocation);
  /// Removes the file.
  ~PluginDescriptionFile();
  PluginDescriptionFile(const PluginDescriptionFile&) = delete;
  PluginDescriptionFile& operator=(const PluginDescriptionFile&) = delete;

  const std::string& path() const { return created; }

 private:
  std::string created;
};

}  // namespace vyr::algorithms::neural_net_interface::implementation_wrapper
