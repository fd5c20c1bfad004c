#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include <vyr/Export.hpp>

// Failures: the constructors throw only what string allocation throws.

namespace vyr::error_handling {

enum class AlgorithmsStatusCodes : std::uint32_t {
  GENERAL_ERROR = 1,
  IMAGE_TOO_SMALL = 100,
};

/// The library's exception for failures a caller may tell apart by status code. Its message is
/// "AlgorithmsException: <code>: <description>".
class VYR_EXPORT AlgorithmsException : public std::exception {
 public:
  explicit AlgorithmsException(const std::string& description);
  AlgorithmsException(const AlgorithmsStatusCodes& code, const std::string& description);
  ~AlgorithmsException() override;

  const AlgorithmsStatusCodes& statusCode() const;
  const std::string& description() const;
  const char* what() const noexcept override;

 private:
  AlgorithmsStatusCodes code;
  std::string descriptionText;
  std::string message;
};

}  // namespace vyr::error_handling
