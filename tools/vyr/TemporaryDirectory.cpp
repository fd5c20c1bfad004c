/*
 * Checks the temporary directory before it is needed and redirects it when it is unusable. The
 * first variable that is set and not empty decides the outcome; later ones are not consulted. The
 * result is empty when nothing had to change.
 */
#include "TemporaryDirectory.hpp"

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "configuration/HostConfiguration.hpp"

namespace vyr::host {

namespace {

// The variables the temporary directory is taken from, in the order they are consulted.
constexpr std::array<const char*, 4> VARIABLES = {"TMPDIR", "TMP", "TEMP", "TEMPDIR"};
constexpr const char* FALLBACK = "/tmp";

bool isWritableFolder(const char* path) {
  // With an error code, a missing or unreadable path gives false instead of throwing. Creating a
  // file in a folder takes both write and search permission.
  std::error_code error;
  return std::filesystem::is_directory(path, error) && ::access(path, W_OK | X_OK) == 0;
}

}  // namespace

std::optional<std::string> fallBackFromAnUnusableTemporaryDirectory() {
  for (const char* variable : VARIABLES) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') {
      continue;
    }
    if (isWritableFolder(value)) {
      return std::nullopt;
    }
    // Copied before setenv, which may invalidate the pointer getenv returned.
    const std::string named = std::string(variable) + "=" + value;
    // TMPDIR is consulted first, so setting it also overrides an unusable TMP, TEMP or TEMPDIR.
    if (!isWritableFolder(FALLBACK) || ::setenv("TMPDIR", FALLBACK, 1) != 0) {
      throw ConfigurationError("the temporary directory " + named +
                               " is not a folder this user can write, nor is " + FALLBACK +
                               "; set " + variable + " to one");
    }
    return named + " is not a folder this user can write; " + FALLBACK + " is used instead";
  }
  if (!isWritableFolder(FALLBACK)) {
    throw ConfigurationError(std::string("the temporary directory ") + FALLBACK +
                             " is not a folder this user can write; set TMPDIR to one");
  }
  return std::nullopt;
}

}  // namespace vyr::host
