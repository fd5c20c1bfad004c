#pragma once

// How a unit of the library words its failures: every message starts with the unit's own prefix
// ("ImageWrapper: ", "NeuralNetFactory - ", "assignTags - "), so that a caller sees at once where
// a failure comes from. A unit keeps one of these in its unnamed namespace and builds every
// exception it throws through it.

#include <stdexcept>
#include <string>

namespace vyr::error_handling {

class UnitErrors {
 public:
  explicit constexpr UnitErrors(const char* prefix) : prefix(prefix) {}

  /// The unit's prefix followed by `text`.
  std::string message(const std::string& text) const { return prefix + text; }
  std::runtime_error runtimeError(const std::string& text) const {
    return std::runtime_error(message(text));
  }
  std::invalid_argument invalidArgument(const std::string& text) const {
    return std::invalid_argument(message(text));
  }

 private:
  const char* prefix;
};

}  // namespace vyr::error_handling
