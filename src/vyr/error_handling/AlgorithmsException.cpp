#include <vyr/error_handling/AlgorithmsException.hpp>

namespace vyr::error_handling {

AlgorithmsException::AlgorithmsException(const std::string& description)
    : AlgorithmsException(AlgorithmsStatusCodes::GENERAL_ERROR, description) {}

AlgorithmsException::AlgorithmsException(const AlgorithmsStatusCodes& code,
                                         const std::string& description)
    : code(code),
      descriptionText(description),
      message("AlgorithmsException: " + std::to_string(static_cast<std::uint32_t>(code)) + ": " +
              description) {}

// Defined out of line so that the class has one home for its vtable and type information.
AlgorithmsException::~AlgorithmsException() = default;

const AlgorithmsStatusCodes& AlgorithmsException::statusCode() const { return code; }

const std::string& AlgorithmsException::description() const { return descriptionText; }

const char* AlgorithmsException::what() const noexcept { return message.c_str(); }

}  // namespace vyr::error_handling
