#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace vyr::test {

/// What the message helpers return when the call returns normally.
inline const std::string NOTHING_THROWN = "(nothing thrown)";

/// The message of whatever standard exception `call` throws.
template <class Call>
std::string messageOf(Call&& call) {
  try {
    call();
  } catch (const std::exception& error) {
    return error.what();
  }
  return NOTHING_THROWN;
}

/// The message of the std::runtime_error that `call` throws; any other exception escapes and
/// fails the test, so the type is pinned along with the text.
template <class Call>
std::string runtimeErrorOf(Call&& call) {
  try {
    call();
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return NOTHING_THROWN;
}

}  // namespace vyr::test
