/*
 * Puts a contact sheet's page and its thumbnail folder on disk so that both appear together. The
 * constructor makes a temporary page file and a temporary folder, addThumbnail fills the folder
 * while photographs are rated, and write renders the page and renames folder and page into place.
 * The calls share a running thumbnail count, from which the file names come, and a flag that tells
 * the destructor whether the temporary folder still has to go. Failures of the steps wrapped here
 * surface as std::runtime_error naming the page.
 */
#include "ContactSheetFile.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <unistd.h>

namespace vyr::host {

namespace {

// The names addThumbnail gives: six or more digits and ".jpg".
bool isThumbnailName(const std::string& name) {
  // The length test comes first, since the subtraction in the suffix comparison would wrap on a
  // shorter name. "000001.jpg" has 10 characters and passes; "12345.jpg" has 9 and fails. There is
  // no upper limit, as the count outgrows six digits after 999999.
  const std::string extension = ".jpg";
  if (name.size() < 6 + extension.size() ||
      name.compare(name.size() - extension.size(), extension.size(), extension) != 0) {
    return false;
  }
  return std::all_of(name.begin(), name.end() - static_cast<std::ptrdiff_t>(extension.size()),
                     [](char character) { return character >= '0' && character <= '9'; });
}

// The folder is replaced by a run's own; whatever it holds must be thumbnails of a contact sheet,
// so that nothing of the user's goes with it.
void requireOnlyThumbnails(const std::filesystem::path& folder, const std::filesystem::path& page) {
  // Taken without following links, so a symbolic link in the folder's place is seen as a link and
  // refused below, even when it leads to a folder.
  const std::filesystem::file_status status = std::filesystem::symlink_status(folder);
  if (!std::filesystem::exists(status)) {
    return;
  }
  const std::string refusal = "cannot write " + page.string() + ": " + folder.string();
  if (!std::filesystem::is_directory(status)) {
    throw std::runtime_error(refusal + " is in the way and is not a folder of its thumbnails");
  }
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    // is_regular_file follows links, so a link to a regular file would pass without the separate
    // is_symlink test.
    if (!entry.is_regular_file() || entry.is_symlink() ||
        !isThumbnailName(entry.path().filename().string())) {
      throw std::runtime_error(refusal + " holds files other than a contact sheet's thumbnails");
    }
  }
}

// Uses the error_code form of rename so that the message names the page the user asked for and not
// the temporary paths.
void renameOrThrow(const std::filesystem::path& from, const std::filesystem::path& to,
                   const std::filesystem::path& page) {
  std::error_code failure;
  std::filesystem::rename(from, to, failure);
  if (failure) {
    throw std::runtime_error("cannot write " + page.string() + ": " + failure.message());
  }
}

}  // namespace

// Only the last extension is dropped: "a.b.html" gives "a.b_files". A bare file name has an empty
// parent path, and the folder is then relative to the working directory as the page is.
std::filesystem::path thumbnailFolderOf(const std::filesystem::path& page) {
  return page.parent_path() / (page.stem().string() + "_files");
}

// The parameter has been moved from once the member is set, so everything after it reads
// this->file. The thumbnails path also relies on file being declared before it in the class.
ContactSheetFile::ContactSheetFile(std::filesystem::path file)
    : file(std::move(file)), thumbnails(thumbnailFolderOf(this->file)) {
  removeLeftoverTemporaries(this->file.parent_path());
  // Refused before anything is made: a constructor that throws leaves no destructor to clean up.
  requireOnlyThumbnails(thumbnails, this->file);
  try {
    output = std::make_unique<ReplacingFile>(this->file);
  } catch (const std::system_error& error) {
    throw std::runtime_error("cannot write " + this->file.string() + ": " + error.code().message());
  }
  // Named as ReplacingFile names its temporary files, so that a killed run's folder is removed
  // with them.
  std::string folderTemplate =
      (thumbnails.parent_path() /
       ("." + thumbnails.filename().string() + ".vyr-" + std::to_string(getpid()) + "-XXXXXX"))
          .string();
  // mkdtemp creates the folder and writes its real name over the X's in place, so folderTemplate
  // holds the path to keep afterwards.
  if (mkdtemp(folderTemplate.data()) == nullptr) {
    throw std::runtime_error("cannot write " + this->file.string() + ": " + std::strerror(errno));
  }
  temporaryThumbnails = folderTemplate;
}

// Uses the error_code form because a destructor must not throw. When the folder was already
// renamed into place, the temporary path no longer exists and nothing is removed.
ContactSheetFile::~ContactSheetFile() {
  if (!placed && !temporaryThumbnails.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(temporaryThumbnails, ignored);
  }
}

ThumbnailLink ContactSheetFile::addThumbnail(const Thumbnail& thumbnail) {
  char name[32];
  // The count is raised before use, so the first file is "000001.jpg" and the 42nd "000042.jpg".
  // It is a plain counter without a lock, hence one caller at a time.
  std::snprintf(name, sizeof name, "%06zu.jpg", ++thumbnailCount);
  const std::filesystem::path target = temporaryThumbnails / name;
  std::ofstream stream(target, std::ios::binary | std::ios::trunc);
  stream.write(reinterpret_cast<const char*>(thumbnail.jpeg.data()),
               static_cast<std::streamsize>(thumbnail.jpeg.size()));
  // Closed before the check, because buffered bytes may fail only when they are written out.
  stream.close();
  if (!stream) {
    throw std::runtime_error("cannot write " + file.string() + ": its thumbnail " +
                             (thumbnails / name).string() + ": " + std::strerror(errno));
  }
  // Links to the final folder's name although the file still lies in the temporary one, for
  // example "sheet_files/000001.jpg"; the link holds once write has renamed the folder.
  return {relativeUrl(thumbnails.filename() / name), thumbnail.size};
}

void ContactSheetFile::write(const std::vector<ContactSheetEntry>& entries,
                             const ContactSheetSettings& settings) {
  // The whole page is built in memory first, so rendering is finished before the output file is
  // touched.
  std::ostringstream page;
  writeContactSheet(entries, settings, page);
  try {
    output->write(page.str());
  } catch (const std::system_error& error) {
    throw std::runtime_error("cannot write " + file.string() + ": " + error.code().message());
  }
  // The previous run's thumbnails are moved aside, not removed, until the new ones are in place.
  requireOnlyThumbnails(thumbnails, file);
  std::filesystem::path previous;
  // previous stays empty when there is no earlier folder, which later tells that there is nothing
  // to restore or remove.
  if (std::filesystem::exists(std::filesystem::symlink_status(thumbnails))) {
    previous = thumbnails.parent_path() /
               ("." + thumbnails.filename().string() + ".vyr-" + std::to_string(getpid()) + "-old");
    renameOrThrow(thumbnails, previous, file);
  }
  try {
    renameOrThrow(temporaryThumbnails, thumbnails, file);
  } catch (const std::runtime_error&) {
    // Puts the earlier thumbnails back under their name. A failure of this second rename is
    // ignored so that the caller gets the first error, the one that explains the refusal.
    if (!previous.empty()) {
      std::error_code ignored;
      std::filesystem::rename(previous, thumbnails, ignored);
    }
    throw;
  }
  // The page goes last, so that the thumbnails it links to are already in place when it appears.
  try {
    output->replaceTarget();
  } catch (const std::system_error& error) {
    throw std::runtime_error("cannot write " + file.string() + ": " + error.code().message());
  }
  placed = true;
  if (!previous.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(previous, ignored);
  }
}

std::optional<std::int64_t> modificationTime(const std::filesystem::path& file) {
  struct stat status {};
  // stat follows links, so a linked photograph gives the time of the file it leads to, in whole
  // seconds.
  if (stat(file.c_str(), &status) != 0) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(status.st_mtime);
}

std::string currentTimeText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

}  // namespace vyr::host
