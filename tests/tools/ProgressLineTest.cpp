/*
 * Compares the exact characters ProgressLine writes to a stream, with and without a terminal.
 */
#include "ProgressLine.hpp"

#include <sstream>

#include <gtest/gtest.h>

namespace vyr::host {
namespace {

TEST(ProgressLine, RewritesItselfAndKeepsMessagesOnTheirOwnLines) {
  std::ostringstream output;
  ProgressLine progress(output, true, 3);
  progress.update(1);
  progress.message("vyr: error: b.jpg: is empty");
  progress.update(2);
  progress.finish();
  // A carriage return and the erase sequence clear the line before each write. The message ends
  // its own line, so the count is drawn again below it, and finishing leaves the line blank.
  EXPECT_EQ(output.str(),
            "\r\x1b[Krated 1 of 3"
            "\r\x1b[Kvyr: error: b.jpg: is empty\n"
            "\r\x1b[Krated 1 of 3"
            "\r\x1b[Krated 2 of 3"
            "\r\x1b[K");
}

TEST(ProgressLine, WritesOnlyTheMessagesWhenNotOnATerminal) {
  std::ostringstream output;
  ProgressLine progress(output, false, 3);
  progress.update(1);
  progress.message("vyr: error: b.jpg: is empty");
  progress.update(2);
  progress.finish();
  EXPECT_EQ(output.str(), "vyr: error: b.jpg: is empty\n");
}

}  // namespace
}  // namespace vyr::host
