#pragma once

#include <filesystem>
#include <random>
#include <string>

namespace vyr::test {

/// A fresh folder under the system's temporary directory, removed with its content at the end.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::random_device random;
    for (;;) {
      path = std::filesystem::temp_directory_path() /
             ("vyr-test-" + std::to_string(random()) + "-" + std::to_string(random()));
      if (std::filesystem::create_directory(path)) {
        break;
      }
    }
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::filesystem::path& get() const { return path; }
  std::string string() const { return path.string(); }

 private:
  std::filesystem::path path;
};

}  // namespace vyr::test
