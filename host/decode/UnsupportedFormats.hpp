#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vyr::host {

/// The name of the image format ("GIF", "BMP", "PSD", "JPEG XL", ...) whose first bytes these
/// are, for the image formats that are recognised but not rated; none for any other bytes.
std::optional<std::string> unsupportedFormatOf(const std::vector<std::uint8_t>& bytes);

/// The name of the image format that the file name's extension gives, for the same formats;
/// none for any other name.
std::optional<std::string> unsupportedFormatOfName(const std::filesystem::path& name);

}  // namespace vyr::host
