#include "ContactSheetFile.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <unistd.h>

namespace vyr::host {

ContactSheetFile::ContactSheetFile(std::filesystem::path file)
    : file(std::move(file)), temporary(this->file) {
  temporary += ".part-" + std::to_string(getpid());
  output.open(temporary, std::ios::binary | std::ios::trunc);
  if (!output) {
    throw std::runtime_error("cannot write " + this->file.string() + ": " + std::strerror(errno));
  }
}

ContactSheetFile::~ContactSheetFile() {
  if (!placed) {
    output.close();
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
  }
}

void ContactSheetFile::write(const std::vector<ContactSheetEntry>& entries,
                             const ContactSheetSettings& settings) {
  writeContactSheet(entries, settings, output);
  output.close();
  if (!output) {
    throw std::runtime_error("cannot write " + file.string());
  }
  std::error_code failure;
  std::filesystem::rename(temporary, file, failure);
  if (failure) {
    throw std::runtime_error("cannot write " + file.string() + ": " + failure.message());
  }
  placed = true;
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
