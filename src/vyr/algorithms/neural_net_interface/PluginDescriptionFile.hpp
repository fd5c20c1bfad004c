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

/// Creates a new description file naming `pluginLocation` in the temporary directory and
/// returns its path. The file is created exclusively under a fresh name, so an existing file or
/// link is never opened, followed or overwritten. Throws std::runtime_error when the file
/// cannot be created or completely written.
std::string writePluginDescriptionFile(const std::string& pluginLocation);

}  // namespace vyr::algorithms::neural_net_interface::implementation_wrapper
