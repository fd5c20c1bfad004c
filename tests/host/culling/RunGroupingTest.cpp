/*
 * Checks the decision to reject a single photograph from its rating and the host configuration.
 * Each case sets one score, eye state, blur and optional reject limit, and the test builds the two
 * inputs of isRejected around them.
 */
#include "culling/RunGrouping.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vyr::host {
namespace {

struct RejectedCase {
  std::string name;
  float score;
  std::optional<bool> eyesClosed;
  float blur;
  std::optional<float> rejectBelow;
  bool rejected;
};

class RejectedFrames : public testing::TestWithParam<RejectedCase> {};

// A frame is dropped for closed eyes or a blur above its threshold whatever its score, and for
// a score below the reject band when there is one.
TEST_P(RejectedFrames, AreFlawedOrBelowTheRejectBand) {
  const RejectedCase& testCase = GetParam();
  HostConfiguration configuration;
  // Noise is rated 0.9 in each case, far above the 0.2 configured here, yet some cases expect no
  // rejection: only blur counts as a flaw.
  configuration.causes = CauseConfiguration{"causes", {{"noise", 0.2F, 1}, {"blur", 0.5F, 2}}, {}};
  configuration.starRatings.rejectBelow = testCase.rejectBelow;
  FaceReport face;
  face.eyesClosed = testCase.eyesClosed;
  Rating rating;
  rating.score = testCase.score;
  // The closed eyes belong to the second face, so looking at the first face alone would miss them.
  rating.faces = std::vector<FaceReport>{FaceReport{}, face};
  rating.causes = {{"noise", 0.9F}, {"blur", testCase.blur}};

  EXPECT_EQ(isRejected(rating, configuration), testCase.rejected);
}

// Both limits let the exact value pass: a blur of 0.5 is kept and 0.51 rejected, a score of 0.3 is
// kept and 0.29 rejected.
INSTANTIATE_TEST_SUITE_P(
    RunGrouping, RejectedFrames,
    testing::Values(RejectedCase{"Sound", 0.8F, false, 0.5F, 0.3F, false},
                    RejectedCase{"EyesNotMeasured", 0.8F, std::nullopt, 0.1F, std::nullopt, false},
                    RejectedCase{"EyesClosed", 0.9F, true, 0.1F, std::nullopt, true},
                    RejectedCase{"Blurred", 0.9F, false, 0.51F, std::nullopt, true},
                    RejectedCase{"BelowTheRejectBand", 0.29F, false, 0.1F, 0.3F, true},
                    RejectedCase{"AtTheRejectBand", 0.3F, false, 0.1F, 0.3F, false},
                    RejectedCase{"LowWithoutARejectBand", 0.01F, false, 0.1F, std::nullopt, false}),
    [](const testing::TestParamInfo<RejectedCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vyr::host
