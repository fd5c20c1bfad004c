#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ContactSheet.hpp"

namespace vyr::host {

/// Writes the contact sheet to `file` through a temporary file in the same folder that is
/// renamed over it, so that an interrupted run never leaves half a page. Throws
/// std::runtime_error naming the file when it cannot be written.
void writeContactSheetFile(const std::vector<ContactSheetEntry>& entries,
                           const ContactSheetSettings& settings, const std::filesystem::path& file);

/// The file's modification time in seconds since the epoch; none when it cannot be read.
std::optional<std::int64_t> modificationTime(const std::filesystem::path& file);

/// The current local time as "YYYY-MM-DD HH:MM".
std::string currentTimeText();

}  // namespace vyr::host
