#pragma once

#include <filesystem>

#include <vyr/plugin/Registration.hpp>

namespace vyr::host {

/// A plug-in library loaded with dlopen for as long as the object lives. Everything made
/// from the library's code must be destroyed before it.
class PluginLibrary {
 public:
  /// Throws ConfigurationError naming the file when it cannot be loaded.
  explicit PluginLibrary(const std::filesystem::path& file);
  ~PluginLibrary();
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  /// The exported registration function. Throws ConfigurationError when the library lacks
  /// it, or when the library is another copy than the one this program is linked with: two
  /// copies would each have their own engine core and their own type identities.
  plugin::RegistrationFunction getRegistrationFunction() const;

 private:
  std::filesystem::path file;
  void* handle;
};

}  // namespace vyr::host
