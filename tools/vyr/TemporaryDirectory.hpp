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

/// A folder of the run's own inside the temporary directory, made the temporary directory
/// (TMPDIR) while it lives and removed with everything in it when it goes, so that the files the
/// engine backend writes there (one plug-in description file per engine core) do not pile up
/// run after run. Make it before any thread starts and destroy it after the networks.
class RunTemporaryDirectory {
 public:
  RunTemporaryDirectory();
  ~RunTemporaryDirectory();
  RunTemporaryDirectory(const RunTemporaryDirectory&) = delete;
  RunTemporaryDirectory& operator=(const RunTemporaryDirectory&) = delete;

 private:
  std::string folder;
  std::optional<std::string> previous;
};

}  // namespace vyr::host
