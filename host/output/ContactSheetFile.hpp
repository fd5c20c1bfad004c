#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ContactSheet.hpp"
#include "ReplacingFile.hpp"

namespace vyr::host {

/// The file a contact sheet goes to. The page is written to a temporary file beside it, created
/// on construction so that an output that cannot be written fails before any photograph is
/// rated, and renamed over the file once complete and flushed, so that an interrupted run never
/// leaves half a page (ReplacingFile). The temporary file is removed when the page was not
/// written; those of killed runs are removed on construction.
class ContactSheetFile {
 public:
  /// Throws std::runtime_error naming the file when the temporary file cannot be created.
  explicit ContactSheetFile(std::filesystem::path file);
  ContactSheetFile(const ContactSheetFile&) = delete;
  ContactSheetFile& operator=(const ContactSheetFile&) = delete;

  /// Writes the page and puts it in place; throws std::runtime_error naming the file when it
  /// cannot.
  void write(const std::vector<ContactSheetEntry>& entries, const ContactSheetSettings& settings);

 private:
  std::filesystem::path file;
  std::unique_ptr<ReplacingFile> output;
};

/// The file's modification time in seconds since the epoch; none when it cannot be read.
std::optional<std::int64_t> modificationTime(const std::filesystem::path& file);

/// The current local time as "YYYY-MM-DD HH:MM".
std::string currentTimeText();

}  // namespace vyr::host
