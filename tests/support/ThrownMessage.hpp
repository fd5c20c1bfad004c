#pragma once

#include <exception>
#include <string>

namespace vyr::test {

/// What `call` throws, as text; NOTHING_THROWN when it returns normally.
inline const std::string NOTHING_THROWN = "(nothing thrown)";

template <class Call>
std::string messageOf(Call&& call) {
  try {
    call();
  } catch (const std::exception& error) {
    return error.what();
  }
  return NOTHING_THROWN;
}

}  // namespace vyr::test
