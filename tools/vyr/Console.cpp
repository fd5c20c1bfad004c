/*
 * Decides, from the switches and the process's surroundings, what a run writes to standard error,
 * and formats those lines. consoleFor turns the colour name into a choice, settles it once with
 * usesColor and keeps the outcome in a Console. Message text is escaped before the colour codes
 * are put around the label, so the codes themselves are not escaped.
 */
#include "Console.hpp"

#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string_view>

#include "output/RatingWriter.hpp"

namespace vyr::host {

namespace {

constexpr const char* RED = "\x1b[1;31m";
constexpr const char* YELLOW = "\x1b[1;33m";
constexpr const char* RESET = "\x1b[0m";

// An empty HOME counts as unset, so no path is built from it.
bool isSet(const char* value) { return value != nullptr && *value != '\0'; }

}  // namespace

ColorChoice colorChoiceFromName(const std::string& name) {
  if (name == "auto") {
    return ColorChoice::AUTO;
  }
  if (name == "always") {
    return ColorChoice::ALWAYS;
  }
  if (name == "never") {
    return ColorChoice::NEVER;
  }
  throw std::invalid_argument("unknown colour choice: " + name);
}

bool usesColor(ColorChoice choice, bool terminal, const char* noColor, const char* term) {
  switch (choice) {
    case ColorChoice::ALWAYS:
      return true;
    case ColorChoice::NEVER:
      return false;
    case ColorChoice::AUTO:
      break;
  }
  // The null test comes first because a string_view cannot be built from a null pointer; an unset
  // TERM does not prevent colour.
  return terminal && !isSet(noColor) && !(term != nullptr && std::string_view(term) == "dumb");
}

std::string MessageStyle::error(const std::string& text) const {
  const std::string escaped = withControlCharactersEscaped(text);
  return color ? std::string("vyr: ") + RED + "error:" + RESET + ' ' + escaped
               : "vyr: error: " + escaped;
}

std::string MessageStyle::warning(const std::string& text) const {
  const std::string escaped = withControlCharactersEscaped(text);
  return color ? std::string("vyr: ") + YELLOW + "warning:" + RESET + ' ' + escaped
               : "vyr: warning: " + escaped;
}

std::optional<std::string> userSettingsFile(const char* xdgConfigHome, const char* home) {
  if (isSet(xdgConfigHome) && xdgConfigHome[0] == '/') {
    return std::string(xdgConfigHome) + "/vyr/config.toml";
  }
  if (isSet(home)) {
    return std::string(home) + "/.config/vyr/config.toml";
  }
  return std::nullopt;
}

void Console::note(const std::string& line) const {
  if (verbose) {
    std::cerr << withControlCharactersEscaped("vyr: " + line) << '\n';
  }
}

Console consoleFor(const ConsoleOptions& options) {
  const bool terminal = isatty(STDERR_FILENO) == 1;
  const bool color = usesColor(colorChoiceFromName(options.color), terminal,
                               std::getenv("NO_COLOR"), std::getenv("TERM"));
  // Quiet wins over verbose: with both, progress, summary and notes are all off. With standard
  // error sent to a file and only --verbose given, progress is false while summary and verbose are
  // true.
  return {MessageStyle(color), terminal && !options.quiet,
          (terminal || options.verbose) && !options.quiet, options.verbose && !options.quiet,
          options.quiet};
}

}  // namespace vyr::host
