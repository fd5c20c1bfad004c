/*
 * Checks how the list of causes beside a network file is located, read and rejected. The fixture
 * writes a list under the name derived from the network's path, and readCauseListOf() is given
 * only that network path, so each read also exercises the lookup. A missing list is a normal
 * result, while a faulty one must throw a ConfigurationError whose whole message is compared.
 */
#include "configuration/CauseList.hpp"

#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/TemporaryFolder.hpp"
#include "support/ThrownMessage.hpp"

namespace vyr::host {
namespace {

using nlohmann::json;

class CauseListFiles : public testing::Test {
 protected:
  // Only a path: no test creates this file, as reading the list needs just its name and folder.
  std::filesystem::path network() const { return folder.get() / "quality.xml"; }

  // The name must stay the one causeListFileOf() derives from network(), or the reader would find
  // no list. The temporary stream closes at the end of its statement, so the text is on disk
  // before the test reads it.
  std::filesystem::path writeList(const std::string& text) const {
    const auto file = folder.get() / "quality.causes.json";
    std::ofstream(file) << text;
    return file;
  }

  test::TemporaryFolder folder;
};

TEST_F(CauseListFiles, TheListLiesBesideTheNetworkUnderItsName) {
  EXPECT_EQ(causeListFileOf("/models/image-quality.xml"), "/models/image-quality.causes.json");
  // Only the last extension of the file name is replaced; the dot in the folder "v2.1" stays.
  EXPECT_EQ(causeListFileOf("models/v2.1/q.xml"), "models/v2.1/q.causes.json");
}

TEST_F(CauseListFiles, ReadsNamesTagsAndThresholdsInTheLayersOrder) {
  // The tag indices run 5, 4 and the names are not alphabetical, so a reader that sorted the
  // causes would fail.
  const auto list = writeList(json{{"layer", "why"},
                                   {"causes",
                                    {{{"name", "noise"}, {"tagIndex", 5}, {"threshold", 0.25}},
                                     {{"name", "blur"}, {"tagIndex", 4}, {"threshold", 0.5}}}}}
                                  .dump());
  const auto causes = readCauseListOf(network());
  ASSERT_TRUE(causes.has_value());
  EXPECT_EQ(causes->layer, "why");
  EXPECT_EQ(causes->listFile, list);
  // 0.25 and 0.5 are exact in binary, so comparing the thresholds for equality is sound.
  EXPECT_EQ(causes->tags, (std::vector<CauseTag>{{"noise", 0.25F, 5}, {"blur", 0.5F, 4}}));
  EXPECT_EQ(causes->whereIs("layer"), "\"layer\" in " + list.string());
}

TEST_F(CauseListFiles, ANetworkWithoutAListStatesNoCauses) {
  EXPECT_FALSE(readCauseListOf(network()).has_value());
}

struct ListFault {
  std::string name;
  std::string text;
  std::string expectedMessageEnd;  // after "<list>: "
};

// Takes the parameter through WithParamInterface because the fixture already derives from
// testing::Test, which TestWithParam would bring in a second time.
class CauseListFaults : public CauseListFiles, public testing::WithParamInterface<ListFault> {};

TEST_P(CauseListFaults, RejectsTheListWithAMessageNamingItAndTheFault) {
  const auto list = writeList(GetParam().text);
  EXPECT_EQ(vyr::test::messageOf<ConfigurationError>([&] { readCauseListOf(network()); }),
            list.string() + ": " + GetParam().expectedMessageEnd);
}

// Messages count causes from 1. A threshold of exactly 1 is refused, so the upper bound is
// exclusive. The "NotJson" text has 10 characters, hence the error at column 11; that wording
// comes from the JSON library and may change with it.
INSTANTIATE_TEST_SUITE_P(
    CauseList, CauseListFaults,
    testing::Values(
        ListFault{"NotJson", "{\"layer\": ",
                  "is not valid JSON: "
                  "[json.exception.parse_error.101] parse error at line 1, column 11: syntax "
                  "error while parsing value - unexpected end of input; expected '[', '{', or a "
                  "literal"},
        ListFault{"NotAnObject", "[]", "the cause list must be a JSON object"},
        ListFault{"NoLayer", R"({"causes": [{"name": "blur", "tagIndex": 4, "threshold": 0.3}]})",
                  "missing key \"layer\" in the cause list"},
        ListFault{"EmptyList", R"({"layer": "causes", "causes": []})",
                  "\"causes\" in the cause list must be a non-empty list"},
        ListFault{"UnknownKey",
                  R"({"layer": "causes", "causes": [{"name": "blur", "tagIndex": 4,
                      "threshold": 0.3, "tag": "Blurry"}]})",
                  "unknown key \"tag\" in cause 1"},
        ListFault{"ThresholdOne",
                  R"({"layer": "causes", "causes": [{"name": "blur", "tagIndex": 4,
                      "threshold": 1}]})",
                  "the threshold of cause 1 must lie between 0 and 1"},
        ListFault{"NegativeTag",
                  R"({"layer": "causes", "causes": [{"name": "blur", "tagIndex": -4,
                      "threshold": 0.3}]})",
                  "\"tagIndex\" in cause 1 must be a tag index, a whole number of at least 0"},
        ListFault{"TwoOfOneName",
                  R"({"layer": "causes", "causes": [{"name": "blur", "tagIndex": 4,
                      "threshold": 0.3}, {"name": "blur", "tagIndex": 5, "threshold": 0.3}]})",
                  "two causes are named \"blur\""}),
    [](const testing::TestParamInfo<ListFault>& info) { return info.param.name; });

}  // namespace
}  // namespace vyr::host
