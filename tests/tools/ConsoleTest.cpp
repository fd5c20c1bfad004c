/*
 * Pins the small text decisions of the command line as plain function calls: whether output is
 * coloured, how messages are written, where the settings file lies and which tag names are
 * suggested for a wrong one. The terminal state and the environment values go in as arguments, so
 * the tests neither read nor change the real environment. Tables of cases stream their input into
 * the failure message, which tells the rows apart.
 */
#include "Console.hpp"

#include <gtest/gtest.h>

#include "TagSuggestions.hpp"

namespace vyr::host {
namespace {

// Only AUTO looks at the terminal and the two variables: ALWAYS colours even with no terminal,
// NO_COLOR set and a dumb terminal, and NEVER stays plain on a capable one.
TEST(Console, ColoursATerminalUnlessNoColorOrADumbTerminalSaySo) {
  const struct {
    ColorChoice choice;
    bool terminal;
    const char* noColor;
    const char* term;
    bool colour;
  } cases[] = {
      {ColorChoice::AUTO, true, nullptr, "xterm", true},
      {ColorChoice::AUTO, true, "", "xterm", true},  // set but empty counts as unset
      {ColorChoice::AUTO, true, "1", "xterm", false},
      {ColorChoice::AUTO, true, nullptr, "dumb", false},
      {ColorChoice::AUTO, false, nullptr, "xterm", false},
      {ColorChoice::ALWAYS, false, "1", "dumb", true},
      {ColorChoice::NEVER, true, nullptr, "xterm", false},
  };
  for (const auto& example : cases) {
    EXPECT_EQ(usesColor(example.choice, example.terminal, example.noColor, example.term),
              example.colour)
        << static_cast<int>(example.choice) << example.terminal
        << (example.noColor ? example.noColor : "(unset)");
  }
  EXPECT_EQ(colorChoiceFromName("never"), ColorChoice::NEVER);
  EXPECT_THROW(colorChoiceFromName("yes"), std::invalid_argument);
}

TEST(Console, WritesErrorsAndWarningsEscapedAndColouredOnlyWhenAsked) {
  // The line break in the name comes out as a backslash and an n, so one message stays on one
  // line.
  EXPECT_EQ(MessageStyle(false).error("a\nb.jpg: is empty"), "vyr: error: a\\nb.jpg: is empty");
  // Only the word and its colon are coloured; the reset comes before the space, so the text after
  // it is plain.
  EXPECT_EQ(MessageStyle(true).error("a.jpg: is empty"),
            "vyr: \x1b[1;31merror:\x1b[0m a.jpg: is empty");
  EXPECT_EQ(MessageStyle(false).warning("TMPDIR"), "vyr: warning: TMPDIR");
  EXPECT_EQ(MessageStyle(true).warning("TMPDIR"), "vyr: \x1b[1;33mwarning:\x1b[0m TMPDIR");
}

TEST(Console, FindsTheUsersSettingsWhereTheDesktopSettingsLive) {
  EXPECT_EQ(userSettingsFile("/x/config", "/home/u"), "/x/config/vyr/config.toml");
  // A relative XDG_CONFIG_HOME is to be ignored.
  EXPECT_EQ(userSettingsFile("relative", "/home/u"), "/home/u/.config/vyr/config.toml");
  EXPECT_EQ(userSettingsFile(nullptr, "/home/u"), "/home/u/.config/vyr/config.toml");
  EXPECT_EQ(userSettingsFile(nullptr, nullptr), std::nullopt);
}

TEST(TagSuggestions, NamesTheTagsNearestToAMisspeltOrMiscasedOne) {
  const std::vector<std::string> tags = {
      "Quality score", "Low technical quality", "High technical quality", "Blurry", "Noisy",
      "Eyes closed"};
  const struct {
    std::string given;
    std::vector<std::string> nearest;
  } cases[] = {
      {"blurry", {"Blurry"}},
      {"Blury", {"Blurry"}},
      {"noisey", {"Noisy"}},
      {"low technical quality", {"Low technical quality"}},
      {"High technical qualty", {"High technical quality", "Low technical quality"}},
      {"sharp", {}},
  };
  // The comparison includes the order, nearest first: "High technical qualty" is one edit from the
  // "High" tag and five from the "Low" one. A word near no tag gives an empty list.
  for (const auto& example : cases) {
    EXPECT_EQ(nearestNames(example.given, tags), example.nearest) << example.given;
  }
  // All four names are one substitution away from "x"; the limit of 2 keeps the first two in the
  // given order.
  EXPECT_EQ(nearestNames("x", {"a", "b", "c", "d"}, 2), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace vyr::host
