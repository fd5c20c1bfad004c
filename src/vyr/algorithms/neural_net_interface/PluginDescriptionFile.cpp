#include "vyr/algorithms/neural_net_interface/PluginDescriptionFile.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

namespace vyr::algorithms::neural_net_interface::implementation_wrapper {

namespace {

const std::string CPU_PLUGIN_NAME = "openvino_intel_cpu_plugin";

// A location holding '"', '&' or '<' must not end the attribute or start markup, which would
// change the library the engine loads.
std::string escapedForXmlAttribute(const std::string& text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char character : text) {
    switch (character) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&apos;";
        break;
      default:
        escaped += character;
    }
  }
  return escaped;
}

std::string descriptionText(const std::string& pluginLocation) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n"
         "<ie><plugins><plugin name=\"CPU\" location=\"" +
         escapedForXmlAttribute(pluginLocation) + "\" /></plugins></ie>\n";
}

[[noreturn]] void throwFileError(const std::string& what, const std::string& path, int error) {
  throw std::runtime_error("cannot " + what + " the plug-in description file " + path + ": " +
                           std::strerror(error));
}

void writeAll(int descriptor, const std::string& text, const std::string& path) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t result = ::write(descriptor, text.data() + written, text.size() - written);
    if (result < 0 && errno == EINTR) {
      continue;
    }
    if (result <= 0) {
      throwFileError("write", path, result < 0 ? errno : EIO);
    }
    written += static_cast<std::size_t>(result);
  }
}

// Returns the path of the new file.
std::string writePluginDescriptionFile(const std::string& pluginLocation) {
  const std::string pattern =
      (boost::filesystem::temp_directory_path() / "vyr_pluginsXXXXXX.xml").string();
  std::vector<char> path(pattern.begin(), pattern.end());
  path.push_back('\0');
  // mkstemps picks an unused name and opens it with O_CREAT | O_EXCL: an existing file or link
  // of that name makes it try another name instead of opening it.
  const int descriptor = ::mkstemps(path.data(), static_cast<int>(std::strlen(".xml")));
  if (descriptor < 0) {
    throwFileError("create", pattern, errno);
  }
  const std::string created(path.data());
  try {
    writeAll(descriptor, descriptionText(pluginLocation), created);
  } catch (...) {
    ::close(descriptor);
    ::unlink(created.c_str());
    throw;
  }
  if (::close(descriptor) != 0) {
    const int error = errno;
    ::unlink(created.c_str());
    throwFileError("write", created, error);
  }
  return created;
}

}  // namespace

std::string cpuPluginLocation(const std::string& libsPath, const std::string& engineFolder) {
  boost::filesystem::path folder(libsPath);
  if (!folder.is_absolute()) {
    folder = boost::filesystem::path(engineFolder) / folder;
  }
  return (folder / ("lib" + CPU_PLUGIN_NAME + ".so")).string();
}

PluginDescriptionFile::PluginDescriptionFile(const std::string& pluginLocation)
    : created(writePluginDescriptionFile(pluginLocation)) {}

PluginDescriptionFile::~PluginDescriptionFile() {
  // The name is this object's own: created exclusively, and in a sticky temporary directory
  // only its owner may remove or replace it. A removal that fails leaves a file nobody reads
  // again, which is no reason to fail the caller.
  ::unlink(created.c_str());
}

}  // namespace vyr::algorithms::neural_net_interface::implementation_wrapper
