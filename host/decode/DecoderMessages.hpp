#pragma once

#include <string>

namespace vyr::host {

/// Routes what the standard error receives from the C library (`stderr`) and from C++
/// (`std::cerr`) by thread: on a thread that holds DecoderMessages it goes to them, elsewhere to
/// the standard error as before. Decoder libraries print their own lines there (libpng's
/// "libpng error: ...", OpenCV's "imdecode_(''): can't read data: ..."), which would stand
/// beside the file's one error line without naming the file. Called once, before any other
/// thread starts; without it DecoderMessages capture nothing.
void routeStandardErrorByThread();

/// The lines decoder libraries print on the standard error while the object lives on this
/// thread, for the file's error to report as its own.
class DecoderMessages {
 public:
  DecoderMessages();
  ~DecoderMessages();
  DecoderMessages(const DecoderMessages&) = delete;
  DecoderMessages& operator=(const DecoderMessages&) = delete;

  /// The lines captured so far, blank ones and OpenCV's own log lines dropped and OpenCV's
  /// prefix naming no file removed, joined with "; "; empty when nothing was printed.
  std::string text() const;

 private:
  std::string captured;
  std::string* outer;
};

}  // namespace vyr::host
