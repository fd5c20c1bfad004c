#include "ContactSheetFile.hpp"

#include <sys/stat.h>

#include <ctime>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace vyr::host {

ContactSheetFile::ContactSheetFile(std::filesystem::path file) : file(std::move(file)) {
  removeLeftoverTemporaries(this->file.parent_path());
  try {
    output = std::make_unique<ReplacingFile>(this->file);
  } catch (const std::system_error& error) {
    throw std::runtime_error("cannot write " + this->file.string() + ": " + error.code().message());
  }
}

void ContactSheetFile::write(const std::vector<ContactSheetEntry>& entries,
                             const ContactSheetSettings& settings) {
  std::ostringstream page;
  writeContactSheet(entries, settings, page);
  try {
    output->write(page.str());
    output->replaceTarget();
  } catch (const std::system_error& error) {
    throw std::runtime_error("cannot write " + file.string() + ": " + error.code().message());
  }
}

std::optional<std::int64_t> modificationTime(const std::filesystem::path& file) {
  struct stat status {};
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
