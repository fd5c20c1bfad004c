#pragma once

// The one way the tests expect an error: the message of what a call throws, compared as a whole.

#include <exception>
#include <string>

namespace vyr::test {

/// What messageOf returns when the call returns normally.
inline const std::string NOTHING_THROWN = "(nothing thrown)";

/// The message of the `Exception` that `call` throws, or NOTHING_THROWN. An exception of any
/// other type escapes and fails the test, so naming the type (`messageOf<std::invalid_argument>`)
/// pins it along with the text; the default accepts every standard exception.
template <class Exception = std::exception, class Call>
std::string messageOf(Call&& call) {
  try {
    call();
  } catch (const Exception& error) {
    return error.what();
  }
  return NOTHING_THROWN;
}

}  // namespace vyr::test
