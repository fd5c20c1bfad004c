#include "DecoderMessages.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <sstream>
#include <streambuf>

namespace vyr::host {

namespace {

// Where the standard error of this thread goes while it decodes; none elsewhere.
thread_local std::string* capture = nullptr;

// The C library's standard error: written straight to descriptor 2 unless captured. Unbuffered,
// so that nothing of one thread's message waits in a buffer that another thread's flushes.
ssize_t writeStandardError(void* /*cookie*/, const char* data, std::size_t size) {
  if (capture != nullptr) {
    capture->append(data, size);
    return static_cast<ssize_t>(size);
  }
  std::size_t written = 0;
  while (written < size) {
    const ssize_t step = ::write(STDERR_FILENO, data + written, size - written);
    if (step < 0 && errno == EINTR) {
      continue;
    }
    if (step < 0) {
      return written > 0 ? static_cast<ssize_t>(written) : -1;
    }
    written += static_cast<std::size_t>(step);
  }
  return static_cast<ssize_t>(size);
}

// std::cerr's buffer: the original one unless captured. It holds no characters itself, so that
// threads writing at once share nothing but the original buffer, which is safe for them.
class ThreadRoutedBuffer : public std::streambuf {
 public:
  explicit ThreadRoutedBuffer(std::streambuf* original) : original(original) {}

 protected:
  int_type overflow(int_type character) override {
    if (traits_type::eq_int_type(character, traits_type::eof())) {
      return traits_type::not_eof(character);
    }
    const char text = traits_type::to_char_type(character);
    return xsputn(&text, 1) == 1 ? character : traits_type::eof();
  }

  std::streamsize xsputn(const char* text, std::streamsize count) override {
    if (capture != nullptr) {
      capture->append(text, static_cast<std::size_t>(count));
      return count;
    }
    return original->sputn(text, count);
  }

  int sync() override { return capture != nullptr ? 0 : original->pubsync(); }

 private:
  std::streambuf* original;
};

// OpenCV's codecs prefix what they catch with the file name they were given, which is empty
// for bytes decoded from memory.
std::string withoutEmptyFileName(const std::string& line) {
  static const std::string PREFIX = "imdecode_(''): ";
  return line.compare(0, PREFIX.size(), PREFIX) == 0 ? line.substr(PREFIX.size()) : line;
}

// OpenCV's own log lines ("[ WARN:0@1.028] global ./modules/imgcodecs/...: failed ..."), which
// repeat what the failure itself says. The command line silences that log; a module in another
// program's process cannot without silencing it for the program too.
bool isOpenCvLogLine(const std::string& line) {
  static const char* const LEVELS[] = {"[FATAL:", "[ERROR:", "[ WARN:", "[ INFO:", "[DEBUG:"};
  for (const char* level : LEVELS) {
    if (line.rfind(level, 0) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

void routeStandardErrorByThread() {
  static std::once_flag routed;
  std::call_once(routed, [] {
    // Both live until the process ends: libraries may print while it exits.
    static cookie_io_functions_t functions{nullptr, &writeStandardError, nullptr, nullptr};
    if (FILE* routedError = fopencookie(nullptr, "w", functions)) {
      std::setvbuf(routedError, nullptr, _IONBF, 0);
      stderr = routedError;
    }
    std::cerr.rdbuf(new ThreadRoutedBuffer(std::cerr.rdbuf()));
  });
}

DecoderMessages::DecoderMessages() : outer(capture) { capture = &captured; }

DecoderMessages::~DecoderMessages() { capture = outer; }

std::string DecoderMessages::text() const {
  std::istringstream lines(captured);
  std::string joined;
  for (std::string line; std::getline(lines, line);) {
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
      continue;
    }
    const std::size_t last = line.find_last_not_of(" \t\r");
    if (isOpenCvLogLine(line)) {
      continue;
    }
    joined +=
        (joined.empty() ? "" : "; ") + withoutEmptyFileName(line.substr(first, last - first + 1));
  }
  return joined;
}

}  // namespace vyr::host
