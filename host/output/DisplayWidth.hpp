#pragma once

#include <cstddef>
#include <string>

namespace vyr::host {

/// The columns a terminal gives UTF-8 text: two for a wide character (CJK ideographs, Hangul,
/// full-width forms, most emoji), none for a combining mark or a zero-width character, one for
/// any other character and for each byte that is not UTF-8 (shown as one replacement
/// character).
std::size_t displayWidth(const std::string& text);

}  // namespace vyr::host
