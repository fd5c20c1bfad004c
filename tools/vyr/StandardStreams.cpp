/*
 * Puts /dev/null on standard descriptors that are closed, so that a file opened later cannot land
 * on one and receive the program's output. reserveStandardStreams must therefore run before other
 * files are opened, and requireStandardOutput reports a closed output only after it has run.
 */
#include "StandardStreams.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "ExitStatus.hpp"
#include "output/RatingWriter.hpp"

namespace vyr::host {

namespace {

// Set when the program started with its standard output closed.
bool standardOutputClosed = false;

}  // namespace

const std::string STANDARD_OUTPUT = "the standard output";

void reserveStandardStreams() {
  for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(stream, F_GETFD) == -1 && errno == EBADF) {
      // open returns the lowest free descriptor, which is this one because the loop goes upwards
      // from 0. Another result, -1 included, ends the program.
      const int opened = open("/dev/null", stream == STDIN_FILENO ? O_RDONLY : O_WRONLY);
      if (opened != stream) {
        std::exit(USAGE_OR_CONFIGURATION_ERROR);
      }
      standardOutputClosed = standardOutputClosed || stream == STDOUT_FILENO;
    }
  }
}

void requireStandardOutput() {
  // Without this check, writes would vanish into /dev/null and seem to succeed.
  if (standardOutputClosed) {
    throw OutputError("cannot write " + STANDARD_OUTPUT + ": it is closed");
  }
}

}  // namespace vyr::host
