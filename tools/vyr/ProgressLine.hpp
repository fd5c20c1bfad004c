#pragma once

#include <cstddef>
#include <ostream>
#include <string>

namespace vyr::host {

/// A one-line progress report that rewrites itself in place, for a terminal. Messages go out
/// through it so that they never share a line with the report.
class ProgressLine {
 public:
  /// `enabled` false makes every report a no-op while messages still go out.
  ProgressLine(std::ostream& output, bool enabled, std::size_t total);

  void update(std::size_t done);
  void message(const std::string& line);
  /// Clears the report; called once when the work is done.
  void finish();
  /// Clears the report for other output on the same terminal (the rows on standard output);
  /// the next update shows it again.
  void clear();

 private:
  std::ostream& output;
  bool enabled;
  std::size_t total;
  std::size_t done = 0;
  bool shown = false;
};

}  // namespace vyr::host
