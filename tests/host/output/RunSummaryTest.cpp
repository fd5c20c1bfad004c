/*
 * Feeds made-up outcomes and skipped files into RunSummary and compares the sentence it builds.
 * Outcomes with a rating count as rated, the others are grouped by reason; skipped files are
 * tallied apart and do not make a run count as having found images. Given the seconds, text adds
 * the run's duration and, where something was newly rated, its pace.
 */
#include "output/RunSummary.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vyr::host {
namespace {

FileRating ratedFile() {
  FileRating outcome;
  outcome.rating = Rating{};
  return outcome;
}

// The summary prints the skip reason, so the error is only a filler that must not show up in the
// text.
FileRating unrated(const std::string& reason, const std::string& format = {}) {
  FileRating outcome;
  outcome.error = "message";
  outcome.skipReason = reason;
  outcome.unsupportedFormat = format;
  return outcome;
}

// A failure that is not the file's decoding: it has no reason of its own but its message.
FileRating failed(const std::string& error) {
  FileRating outcome;
  outcome.error = error;
  return outcome;
}

struct SummaryCase {
  std::string name;
  std::vector<FileRating> outcomes;
  std::vector<SkippedFile> skipped;
  std::string text;
  bool noImage;
};

class RunSummaries : public testing::TestWithParam<SummaryCase> {};

TEST_P(RunSummaries, AccountForEveryFileByWhatBecameOfIt) {
  RunSummary summary;
  for (const SkippedFile& file : GetParam().skipped) {
    summary.countSkipped(file);
  }
  for (const FileRating& outcome : GetParam().outcomes) {
    summary.countOutcome(outcome);
  }
  EXPECT_EQ(summary.text(), GetParam().text);
  EXPECT_EQ(summary.foundNoImage(), GetParam().noImage);
  // Only AllRated expects true: a run without any files does not count as having rated everything.
  // The check goes by the case's name, so a further all-rated case would need it extended.
  EXPECT_EQ(summary.ratedEverything(), GetParam().name == "AllRated");
}

// In EveryReason the six failures are 1 + 1 + 1 + 3, listed by reason in alphabetical order, with
// the three unsupported files split by format. The case names become part of the test names, so
// GoogleTest needs them to be unique.
INSTANTIATE_TEST_SUITE_P(
    RunSummary, RunSummaries,
    testing::Values(
        SummaryCase{"AllRated", {ratedFile(), ratedFile()}, {}, "vyr: rated 2 photographs", false},
        SummaryCase{"EveryReason",
                    {ratedFile(), unrated("unreadable"), unrated("unsupported format", "GIF"),
                     unrated("unsupported format", "PSD"), unrated("unsupported format", "GIF"),
                     unrated("not an image"), failed("the network answered 5")},
                    {{"a/.git", SkipReason::HIDDEN, {}},
                     {"a/notes.txt", SkipReason::NOT_AN_IMAGE, {}},
                     {"a/b.xmp", SkipReason::NOT_AN_IMAGE, {}}},
                    "vyr: rated 1 photograph; 6 not rated: 1 not an image, 1 the network "
                    "answered 5, 1 unreadable, 3 unsupported format (2 GIF, 1 PSD); skipped: 1 "
                    "hidden, 2 not an image",
                    false},
        // A file that was tried and failed is an image file found, not an empty run.
        SummaryCase{"NothingRated",
                    {unrated("unreadable")},
                    {},
                    "vyr: rated 0 photographs; 1 not rated: 1 unreadable",
                    false},
        SummaryCase{"EmptyFolder", {}, {}, "vyr: no image files found", true},
        SummaryCase{"OnlyOtherFiles",
                    {},
                    {{"a/notes.txt", SkipReason::NOT_AN_IMAGE, {}}},
                    "vyr: no image files found; skipped: 1 not an image",
                    true}),
    [](const testing::TestParamInfo<SummaryCase>& info) { return info.param.name; });

TEST(RunSummary, CountsTheRatedTheUnchangedAndTheFailedByReasonWithTheRunsPace) {
  RunSummary summary;
  for (int photograph = 0; photograph < 5; ++photograph) {
    summary.countOutcome(ratedFile());
  }
  // The unchanged are among the five counted above: 5 - 2 = 3 newly rated, and 3 / 1.5 s gives 2.0
  // per second.
  summary.setUnchanged(2);
  summary.countOutcome(failed("cannot write the sidecar"));
  // Reasons that differ only in their detail in parentheses count as one.
  summary.countOutcome(failed("the network failed (Corrupt data: premature end)"));
  summary.countOutcome(failed("the network failed (Bogus marker length)"));
  EXPECT_EQ(summary.text(1.5),
            "vyr: rated 3 photographs in 1.5 s (2.0 per second); 2 unchanged in the store; 3 not "
            "rated: 1 cannot write the sidecar, 2 the network failed");
  RunSummary one;
  one.countOutcome(ratedFile());
  // The pace comes from the exact time: 1 / 0.25 = 4.0, where the printed 0.2 would give 5.0.
  EXPECT_EQ(one.text(0.25), "vyr: rated 1 photograph in 0.2 s (4.0 per second)");
  RunSummary nothingNew;
  nothingNew.countOutcome(ratedFile());
  nothingNew.setUnchanged(1);
  // With nothing newly rated no pace is given, so 0 photographs are not set against 0.0 seconds.
  EXPECT_EQ(nothingNew.text(0.0), "vyr: rated 0 photographs in 0.0 s; 1 unchanged in the store");
  EXPECT_EQ(RunSummary().text(0.0), "vyr: no image files found");
}

}  // namespace
}  // namespace vyr::host
