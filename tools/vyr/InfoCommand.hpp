#pragma once

#include <string>

namespace vyr::host {

/// --version: the program's and the engine's versions and the networks of the default
/// configuration, each with the revision of its weights (the first 12 hexadecimal digits of
/// the file's fingerprint, "unreadable" when it cannot be read).
std::string versionText();

/// `vyr info`: prints the library's version and the inference devices; returns the exit status.
int printInfo();

}  // namespace vyr::host
