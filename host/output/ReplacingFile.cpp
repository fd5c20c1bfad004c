/*
 * Replaces a file's content through a uniquely named sibling that is renamed over the target at
 * the end. The constructor opens the sibling, write fills it, keepModeOfTarget may adjust its
 * permissions, and replaceTarget must come last because it closes the descriptor. Until the rename
 * succeeds, the destructor deletes the sibling. The writer's process id in the name lets
 * removeLeftoverTemporaries, in a later run, tell abandoned entries from those in use.
 */
#include "ReplacingFile.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <random>
#include <system_error>
#include <utility>

namespace vyr::host {

namespace {

// Shared by the constructor and writerOf: leftovers named with a different mark would no longer be
// recognised.
constexpr const char* MARK = ".vyr-";

// The process id in a temporary file's name ".NAME.vyr-PID-N-RANDOM"; 0 when the name is not
// one of ours.
pid_t writerOf(const std::string& name) {
  if (name.empty() || name.front() != '.') {
    return 0;
  }
  // The last mark counts, since NAME may contain one itself: ".a.vyr-b.vyr-12-0-99" yields 12.
  const std::size_t mark = name.rfind(MARK);
  if (mark == std::string::npos) {
    return 0;
  }
  const char* digits = name.c_str() + mark + std::char_traits<char>::length(MARK);
  char* end = nullptr;
  const long pid = std::strtol(digits, &end, 10);
  // The rest is "-N-RANDOM".
  if (end == digits || *end != '-' || pid <= 0) {
    return 0;
  }
  return static_cast<pid_t>(pid);
}

// Signal 0 only probes. A process of another user fails with EPERM rather than ESRCH, and so
// counts as running.
bool hasEnded(pid_t process) { return ::kill(process, 0) != 0 && errno == ESRCH; }

}  // namespace

ReplacingFile::ReplacingFile(std::filesystem::path target) : target(std::move(target)) {
  static std::atomic<unsigned long> counter{0};
  std::random_device random;
  const std::filesystem::path folder = this->target.parent_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary =
        folder / ("." + this->target.filename().string() + MARK + std::to_string(::getpid()) + "-" +
                  std::to_string(counter++) + "-" + std::to_string(random()));
    // 0666 leaves the permissions of a new file to the umask, as any other new file's.
    descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // Only a name already taken is worth another attempt; any other error would meet the next name
    // too.
    if (descriptor >= 0 || errno != EEXIST) {
      break;
    }
  }
  if (descriptor < 0) {
    throw std::system_error(errno, std::system_category(),
                            "cannot create a temporary file in " +
                                (folder.empty() ? std::string(".") : folder.string()));
  }
}

ReplacingFile::~ReplacingFile() {
  if (descriptor >= 0) {
    ::close(descriptor);
  }
  if (!placed) {
    ::unlink(temporary.c_str());
  }
}

void ReplacingFile::write(const std::string& content) {
  const char* next = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    // The system may take fewer bytes than offered: if it takes 4 of 10, the next round offers the
    // remaining 6.
    const ssize_t written = ::write(descriptor, next, left);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written < 0) {
      fail("cannot be written");
    }
    next += written;
    left -= static_cast<std::size_t>(written);
  }
}

void ReplacingFile::keepModeOfTarget() {
  struct stat status {};
  // The mask drops the file type bits, so 0100644 becomes 0644. Without an existing target the
  // mode from creation stays.
  if (::stat(target.c_str(), &status) == 0 && ::fchmod(descriptor, status.st_mode & 07777) != 0) {
    fail("cannot be given the permissions of " + target.string());
  }
}

// Flushed before the rename, so that the rename never exposes a file whose content is not yet
// on the disk; a full disk shows at the latest here.
void ReplacingFile::replaceTarget() {
  if (::fsync(descriptor) != 0) {
    fail("cannot be flushed");
  }
  const int closing = ::close(descriptor);
  // Cleared before the result is checked, so that the destructor cannot close a number that may
  // already belong to another file.
  descriptor = -1;
  if (closing != 0) {
    fail("cannot be closed");
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    fail("cannot be renamed over " + target.string());
  }
  placed = true;
}

// Reads errno, so it must be called directly after the system call that failed.
void ReplacingFile::fail(const std::string& what) const {
  throw std::system_error(errno, std::system_category(),
                          "the temporary file " + temporary.string() + " " + what);
}

void removeLeftoverTemporaries(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::directory_iterator entries(folder.empty() ? "." : folder, error);
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    const pid_t writer = writerOf(entries->path().filename().string());
    std::error_code ignored;
    // Symbolic links are passed over first, because the type checks below follow them.
    if (writer == 0 || !hasEnded(writer) || entries->is_symlink(ignored)) {
      continue;
    }
    if (entries->is_regular_file(ignored)) {
      std::filesystem::remove(entries->path(), ignored);
    } else if (entries->is_directory(ignored)) {
      std::filesystem::remove_all(entries->path(), ignored);
    }
  }
}

}  // namespace vyr::host
