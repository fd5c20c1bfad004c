#pragma once

#include <optional>
#include <string>

namespace vyr::host {

/// --color: "auto" colours a terminal unless NO_COLOR is set and not empty (no-color.org) or
/// TERM is "dumb"; "always" and "never" decide alone.
enum class ColorChoice { AUTO, ALWAYS, NEVER };

/// The command-line names "auto", "always", "never". Throws std::invalid_argument otherwise.
ColorChoice colorChoiceFromName(const std::string& name);

/// Whether to colour what goes to a stream that is (`terminal`) or is not a terminal, under
/// these values of NO_COLOR and TERM (null when unset).
bool usesColor(ColorChoice choice, bool terminal, const char* noColor, const char* term);

/// The program's lines on standard error: "vyr: error: TEXT" and "vyr: warning: TEXT", their
/// control characters escaped and, in colour, the word "error" red and "warning" yellow.
class MessageStyle {
 public:
  explicit MessageStyle(bool color) : color(color) {}

  std::string error(const std::string& text) const;
  std::string warning(const std::string& text) const;

 private:
  bool color;
};

/// How a run talks on standard error: the same switches for every subcommand.
struct ConsoleOptions {
  bool quiet = false;
  bool verbose = false;
  std::string color = "auto";
};

/// What a run writes to standard error besides its errors, and how.
struct Console {
  MessageStyle style;
  // The progress line and the end summary; none with --quiet, and the progress line only on a
  // terminal, where the summary shows too (and with --verbose anywhere).
  bool progress;
  bool summary;
  bool verbose;
  bool quiet;

  /// Writes "vyr: LINE", its control characters escaped, with --verbose only.
  void note(const std::string& line) const;
};

/// The console of a run with these switches, on the standard error this process has.
Console consoleFor(const ConsoleOptions& options);

/// The user's settings file: $XDG_CONFIG_HOME/vyr/config.toml, else ~/.config/vyr/config.toml
/// (XDG_CONFIG_HOME is used only when it is an absolute path); none without either.
std::optional<std::string> userSettingsFile(const char* xdgConfigHome, const char* home);

}  // namespace vyr::host
