#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "HostConfiguration.hpp"

namespace vyr::host {

/// The checks shared by the readers of the host's JSON files (the configuration, a network's
/// cause list): each failure is a ConfigurationError that starts with the file's path and says
/// where in the file the fault lies. Relative paths in the file are relative to its folder.
class ConfigurationFileReader {
 public:
  explicit ConfigurationFileReader(std::filesystem::path file);

 protected:
  [[noreturn]] void fail(const std::string& message) const;
  nlohmann::json parse() const;
  void requireObject(const nlohmann::json& value, const std::string& where) const;
  void allowOnly(const nlohmann::json& object, const std::string& where,
                 std::initializer_list<std::string_view> keys) const;
  const nlohmann::json& member(const nlohmann::json& object, const std::string& key,
                               const std::string& where) const;
  /// A non-empty string.
  std::string text(const nlohmann::json& object, const std::string& key,
                   const std::string& where) const;
  /// A whole number from 1 to 65535.
  unsigned int positiveNumber(const nlohmann::json& object, const std::string& key,
                              const std::string& where) const;
  /// A path relative to the file's folder that names a regular file.
  std::filesystem::path existingFile(const nlohmann::json& object, const std::string& key,
                                     const std::string& where) const;
  /// The number under "threshold".
  float threshold(const nlohmann::json& object, const std::string& where) const;
  /// The node index under "tagIndex".
  unsigned int tagIndex(const nlohmann::json& object, const std::string& where) const;
  /// The non-empty list `list` (found under `key` in `where`) of causes, each with its "name",
  /// "threshold" (between 0 and 1, or with `neverFiring` also 1 and above) and "tagIndex"; no
  /// two of one name.
  std::vector<CauseTag> causeTags(const nlohmann::json& list, const std::string& key,
                                  const std::string& where, bool neverFiring = false) const;

  const std::filesystem::path& path() const { return file; }

 private:
  std::filesystem::path file;
  std::filesystem::path folder;
};

}  // namespace vyr::host
