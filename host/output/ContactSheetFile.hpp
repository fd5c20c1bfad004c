#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ContactSheet.hpp"
#include "ReplacingFile.hpp"
#include "Thumbnail.hpp"

namespace vyr::host {

/// The file a contact sheet goes to, and the folder of its thumbnails beside it
/// (thumbnailFolderOf). The page and the thumbnails are written to a temporary file and folder
/// beside them, made on construction so that an output that cannot be written fails before any
/// photograph is rated, and put in place once the page is complete and flushed (ReplacingFile),
/// so that an interrupted run never leaves half a page or a page without its thumbnails. What
/// was not put in place is removed; the temporary files of killed runs are removed on
/// construction.
class ContactSheetFile {
 public:
  /// Throws std::runtime_error naming the file when the temporary file or folder cannot be
  /// made, or when the thumbnail folder exists and holds anything but a contact sheet's
  /// thumbnails: it is replaced, and nothing of the user's is removed with it.
  explicit ContactSheetFile(std::filesystem::path file);
  ~ContactSheetFile();
  ContactSheetFile(const ContactSheetFile&) = delete;
  ContactSheetFile& operator=(const ContactSheetFile&) = delete;

  /// Writes a thumbnail into the thumbnail folder and returns how the page links it; called
  /// from one thread at a time. Throws std::runtime_error naming the page and the thumbnail
  /// it cannot write.
  ThumbnailLink addThumbnail(const Thumbnail& thumbnail);

  /// Writes the page and puts it in place with its thumbnails; throws std::runtime_error naming
  /// the file when it cannot.
  void write(const std::vector<ContactSheetEntry>& entries, const ContactSheetSettings& settings);

 private:
  std::filesystem::path file;
  std::filesystem::path thumbnails;
  std::filesystem::path temporaryThumbnails;
  std::unique_ptr<ReplacingFile> output;
  std::size_t thumbnailCount = 0;
  bool placed = false;
};

/// The folder of a page's thumbnails: beside it, named for it as browsers name the folder of a
/// page saved complete ("sheet.html", "sheet_files").
std::filesystem::path thumbnailFolderOf(const std::filesystem::path& page);

/// The file's modification time in seconds since the epoch; none when it cannot be read.
std::optional<std::int64_t> modificationTime(const std::filesystem::path& file);

/// The current local time as "YYYY-MM-DD HH:MM".
std::string currentTimeText();

}  // namespace vyr::host
