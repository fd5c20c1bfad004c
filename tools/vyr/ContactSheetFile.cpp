/*
 * Writes the contact sheet under a temporary name and renames it into place once its content is
 * complete, and supplies file and clock times. A failed write or rename removes the temporary file
 * before throwing.
 */
#include "ContactSheetFile.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include <unistd.h>

namespace vyr::host {

void writeContactSheetFile(const std::vector<ContactSheetEntry>& entries,
                           const ContactSheetSettings& settings,
                           const std::filesystem::path& file) {
  std::filesystem::path temporary = file;
  // The process id keeps two runs writing the same sheet apart: process 4321 writes page.html
  // through page.html.part-4321. Staying in the same folder lets the rename replace the target in
  // one step.
  temporary += ".part-" + std::to_string(getpid());
  {
    std::ofstream output(temporary, std::ios::binary | std::ios::trunc);
    if (!output) {
      throw std::runtime_error("cannot write " + temporary.string() + ": " + std::strerror(errno));
    }
    writeContactSheet(entries, settings, output);
    // Buffered data may reach the disk only here, so a full disk can show up first at the close;
    // testing the stream earlier would miss it.
    output.close();
    if (!output) {
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      throw std::runtime_error("cannot write " + temporary.string());
    }
  }
  std::error_code failure;
  std::filesystem::rename(temporary, file, failure);
  if (failure) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    throw std::runtime_error("cannot write " + file.string() + ": " + failure.message());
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
  // localtime_r fills this local structure, where localtime would share one static buffer between
  // threads.
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

}  // namespace vyr::host
