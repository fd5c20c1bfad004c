#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "support/TemporaryFolder.hpp"

namespace vyr::test {

/// A file system of its own, 256 kB of memory (tmpfs), mounted on a fresh folder for the
/// object's life: a disk that can be filled. Mounting needs the privilege to mount; without it
/// `isMounted` is false, and the caller skips.
class SmallFileSystem {
 public:
  SmallFileSystem()
      : mounted(::mount("tmpfs", folder.get().c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                        "size=256k,mode=0755") == 0) {}
  ~SmallFileSystem() {
    if (mounted) {
      ::umount2(folder.get().c_str(), MNT_DETACH);
    }
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool isMounted() const { return mounted; }
  const std::filesystem::path& get() const { return folder.get(); }

  /// Takes every free block with a file of its own, so that the next write finds the disk
  /// full.
  void fill() const {
    const int descriptor =
        ::open((folder.get() / ".filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::vector<char> block(4096, 'x');
    while (::write(descriptor, block.data(), block.size()) > 0) {
    }
    ::close(descriptor);
  }

  /// Makes the file system read-only, as a disk remounted after errors is.
  bool makeReadOnly() const {
    return ::mount("tmpfs", folder.get().c_str(), "tmpfs",
                   MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, "size=256k") == 0;
  }

 private:
  TemporaryFolder folder;
  bool mounted;
};

}  // namespace vyr::test
