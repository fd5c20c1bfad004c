#pragma once

#include <stdexcept>

namespace vyr::host {

// The program's exit statuses.
constexpr int ALL_RATED = 0;
constexpr int SOME_FAILED = 1;
constexpr int USAGE_OR_CONFIGURATION_ERROR = 2;
constexpr int NO_IMAGE_FOUND = 3;

/// A command line that names something that does not exist; exit status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace vyr::host
