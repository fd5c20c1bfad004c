#pragma once

#include <optional>
#include <string>

namespace vyr::host {

/// The engine's plug-in description file is written to the temporary directory, which the
/// first of TMPDIR, TMP, TEMP and TEMPDIR that is set names (else /tmp). When that variable
/// names no folder this process can write, TMPDIR is set to /tmp and the warning to show is
/// returned; when /tmp cannot be written either, ConfigurationError names the variable to fix.
/// Call before any thread starts: it may change the environment.
std::optional<std::string> fallBackFromAnUnusableTemporaryDirectory();

}  // namespace vyr::host
