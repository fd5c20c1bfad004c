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

/// The user's settings file: $XDG_CONFIG_HOME/vyr/config.toml, else ~/.config/vyr/config.toml
/// (XDG_CONFIG_HOME is used only when it is an absolute path); none without either.
std::optional<std::string> userSettingsFile(const char* xdgConfigHome, const char* home);

}  // namespace vyr::host
