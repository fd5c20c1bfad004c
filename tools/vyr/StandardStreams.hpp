#pragma once

#include <string>

namespace vyr::host {

/// The name of the standard output in errors.
extern const std::string STANDARD_OUTPUT;

/// Opens each standard stream the program was started without on /dev/null, so that no file
/// the run opens (the store, a sidecar) takes its number and receives what is printed; ends the
/// process with exit status 2 when that fails. Called once, before anything else is opened.
void reserveStandardStreams();

/// Throws OutputError when the program was started with its standard output closed: the
/// commands that print their results refuse to run.
void requireStandardOutput();

}  // namespace vyr::host
