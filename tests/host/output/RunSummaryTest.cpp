#include "output/RunSummary.hpp"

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

FileRating unrated(const std::string& reason, const std::string& format = {}) {
  FileRating outcome;
  outcome.error = "message";
  outcome.skipReason = reason;
  outcome.unsupportedFormat = format;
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
  EXPECT_EQ(summary.ratedEverything(), GetParam().name == "AllRated");
}

INSTANTIATE_TEST_SUITE_P(
    RunSummary, RunSummaries,
    testing::Values(
        SummaryCase{"AllRated", {ratedFile(), ratedFile()}, {}, "2 rated", false},
        SummaryCase{"EveryReason",
                    {ratedFile(), unrated("unreadable"), unrated("unsupported format", "GIF"),
                     unrated("unsupported format", "PSD"), unrated("unsupported format", "GIF"),
                     unrated("not an image"), unrated("")},
                    {{"a/.git", SkipReason::HIDDEN, {}},
                     {"a/notes.txt", SkipReason::NOT_AN_IMAGE, {}},
                     {"a/b.xmp", SkipReason::NOT_AN_IMAGE, {}}},
                    "1 rated; not rated: 1 not an image, 1 unreadable, 3 unsupported format "
                    "(2 GIF, 1 PSD), 1 failed; skipped: 1 hidden, 2 not an image",
                    false},
        // A file that was tried and failed is an image file found, not an empty run.
        SummaryCase{
            "NothingRated", {unrated("unreadable")}, {}, "0 rated; not rated: 1 unreadable", false},
        SummaryCase{"EmptyFolder", {}, {}, "no image files found", true},
        SummaryCase{"OnlyOtherFiles",
                    {},
                    {{"a/notes.txt", SkipReason::NOT_AN_IMAGE, {}}},
                    "no image files found; skipped: 1 not an image",
                    true}),
    [](const testing::TestParamInfo<SummaryCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vyr::host
