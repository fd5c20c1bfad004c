#pragma once

#include <filesystem>
#include <string>

namespace vyr::host {

/// A new content for a file, written to a temporary file in the same folder and renamed over
/// the file once it is complete and flushed, so that the file is always either the old one or
/// the whole new one. The temporary file, `.NAME.vyr-PID-N-RANDOM`, is created exclusively
/// (mode 0666 less the umask) and removed again when it was not put in place; one that a killed
/// run left is removed by `removeLeftoverTemporaries`. Every failure is a std::system_error
/// naming the file, with the system's error.
class ReplacingFile {
 public:
  /// Creates the temporary file. Throws std::system_error when it cannot be created.
  explicit ReplacingFile(std::filesystem::path target);
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  /// Appends to the temporary file; a short write that cannot be finished throws.
  void write(const std::string& content);
  /// Gives the temporary file the permissions of the file it replaces, when that exists.
  void keepModeOfTarget();
  /// Flushes the temporary file to the disk and renames it over the target; throws when
  /// either fails, leaving the target as it was.
  void replaceTarget();

 private:
  [[noreturn]] void fail(const std::string& what) const;

  std::filesystem::path target;
  std::filesystem::path temporary;
  int descriptor = -1;
  bool placed = false;
};

/// Removes from `folder` the temporary files of `ReplacingFile` whose process has ended, and the
/// folders named the same way (a contact sheet's thumbnails): what a run killed during a write
/// leaves behind. Those of running processes are kept, since they
/// may still be put in place. Errors are ignored: a leftover that stays is only clutter.
void removeLeftoverTemporaries(const std::filesystem::path& folder);

}  // namespace vyr::host
