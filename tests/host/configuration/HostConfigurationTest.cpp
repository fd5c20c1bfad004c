/*
 * Checks how readHostConfiguration turns a JSON file into a HostConfiguration, and which message
 * it gives when it refuses one. The fixture lays out a temporary folder and supplies a complete
 * valid document; a test changes a copy, writes it to disk, reads it back and compares the fields
 * or the exact error text. Two parameterised suites do the same from tables, one for the choice of
 * face detector and one for single faults. One test stands apart: it reads the configuration and
 * model descriptions of the source tree and requires their thresholds to agree.
 */
#include "configuration/HostConfiguration.hpp"

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "configuration/CauseList.hpp"
#include "support/TemporaryFolder.hpp"
#include "support/ThrownMessage.hpp"

namespace vyr::host {
namespace {

using nlohmann::json;

// An absolute path outside the temporary folder. The tests that expect the Haar detector to be
// accepted need this file on the machine, because a named cascade that does not exist is refused.
const char* const CASCADE = "/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml";

// A configuration folder with the files a valid configuration names, relative to it.
class HostConfigurationFiles : public testing::Test {
 protected:
  // The directories must come first, since an output stream creates a file but not the folders
  // above it. The configuration goes into config and the networks into models, which is why the
  // documents reach the networks through "../models/".
  void SetUp() override {
    std::filesystem::create_directories(folder.get() / "config");
    std::filesystem::create_directories(folder.get() / "models");
    for (const char* name : {"models/q.xml", "models/q.bin", "config/tags.xml", "models/f.xml",
                             "models/f.bin", "models/m.xml", "models/m.bin"}) {
      // The temporary stream creates an empty file and closes it at the end of the statement.
      // Empty files are enough here: the configuration is accepted with them, while a path to a
      // file that is missing is refused.
      std::ofstream{folder.get() / name};
    }
  }

  // Builds a new document on each call, so a test can change its copy freely. The two networks
  // take each other's input turned, 224 by 160 and 160 by 224, as the reader demands. They share
  // the same files, so they also share whatever cause list lies beside those files. In these
  // braces a list made up of pairs that start with a string becomes a JSON object, and other lists
  // become arrays; the extra pair of braces around the networks and around the cause tags keeps
  // them arrays.
  json valid() const {
    return {{"networks",
             {{{"name", "quality"},
               {"engine", "intel"},
               {"description", "../models/q.xml"},
               {"weights", "../models/q.bin"},
               {"inputWidth", 224},
               {"inputHeight", 160},
               {"layerUsedByTagger", "score"}},
              {{"name", "quality-portrait"},
               {"engine", "intel"},
               {"description", "../models/q.xml"},
               {"weights", "../models/q.bin"},
               {"inputWidth", 160},
               {"inputHeight", 224},
               {"layerUsedByTagger", "score"}}}},
            {"landscapeNetwork", "quality"},
            {"portraitNetwork", "quality-portrait"},
            {"tagDefinitions", "tags.xml"},
            {"entireImageSegmenter", "whole"},
            {"faceSegmenter", "faces"},
            {"faceDetectionNetwork",
             {{"description", "../models/f.xml"}, {"weights", "../models/f.bin"}}},
            {"faceLandmarkNetwork",
             {{"description", "../models/m.xml"}, {"weights", "../models/m.bin"}}},
            {"eyesClosed", {{"threshold", 0.125}, {"tagIndex", 3}}},
            {"lowQuality", {{"threshold", 0.25}, {"tagIndex", 1}}},
            {"highQuality", {{"threshold", 0.75}, {"tagIndex", 2}}},
            {"causes",
             {{"layer", "why"},
              {"tags",
               {{{"name", "blur"}, {"threshold", 0.5}, {"tagIndex", 3}},
                {{"name", "noise"}, {"threshold", 0.375}, {"tagIndex", 4}}}}}}};
  }

  // Always writes config/host.json, so a second call in one test replaces the first document. The
  // stream is a temporary that is flushed and closed at the end of its statement, so the file is
  // complete before its path is returned. The config folder matters, as the relative paths in the
  // document are resolved against it.
  std::filesystem::path write(const json& document) const {
    const auto file = folder.get() / "config" / "host.json";
    std::ofstream(file) << document.dump(2);
    return file;
  }

  // GoogleTest creates a new fixture object for each test, so files that one test adds, such as
  // cause lists, do not reach another through this member.
  test::TemporaryFolder folder;
};

TEST_F(HostConfigurationFiles, ReadsEveryItemAndResolvesPathsAgainstTheFilesFolder) {
  const HostConfiguration configuration = readHostConfiguration(write(valid()));
  // This has to stop the test on failure, as the lines below index into the list.
  ASSERT_EQ(configuration.networks.size(), 2U);
  const NetworkConfiguration& network = configuration.networks[0];
  EXPECT_EQ(network.name, "quality");
  EXPECT_EQ(network.engine, "intel");
  // The expected path keeps "config/..", because the reader joins the folder and the stated path
  // without normalising, and paths are compared by their text and not by the file they lead to.
  EXPECT_EQ(network.descriptionFile, folder.get() / "config/../models/q.xml");
  EXPECT_EQ(network.weightsFile, folder.get() / "config/../models/q.bin");
  EXPECT_EQ(network.inputWidth, 224U);
  EXPECT_EQ(network.inputHeight, 160U);
  EXPECT_EQ(network.layerUsedByTagger, "score");
  EXPECT_EQ(network.inferencePrecision, "f32");  // unless the entry asks for another
  EXPECT_EQ(configuration.landscapeNetwork, "quality");
  EXPECT_EQ(configuration.portraitNetwork, "quality-portrait");
  EXPECT_EQ(configuration.tagDefinitionFile, folder.get() / "config/tags.xml");
  EXPECT_EQ(configuration.entireImageSegmenter, "whole");
  EXPECT_EQ(configuration.faceSegmenter, "faces");
  // Without "faceDetector" faces are found by the networks.
  EXPECT_EQ(configuration.faceDetector, FaceDetectorKind::NEURAL);
  EXPECT_EQ(configuration.faceDetectionNetwork.descriptionFile,
            folder.get() / "config/../models/f.xml");
  EXPECT_EQ(configuration.faceDetectionNetwork.weightsFile,
            folder.get() / "config/../models/f.bin");
  EXPECT_EQ(configuration.faceLandmarkNetwork.descriptionFile,
            folder.get() / "config/../models/m.xml");
  EXPECT_EQ(configuration.faceLandmarkNetwork.weightsFile, folder.get() / "config/../models/m.bin");
  EXPECT_FLOAT_EQ(configuration.eyesClosed.threshold, 0.125F);
  EXPECT_EQ(configuration.eyesClosed.tagIndex, 3U);
  EXPECT_FLOAT_EQ(configuration.lowQuality.threshold, 0.25F);
  EXPECT_EQ(configuration.lowQuality.tagIndex, 1U);
  EXPECT_FLOAT_EQ(configuration.highQuality.threshold, 0.75F);
  EXPECT_EQ(configuration.highQuality.tagIndex, 2U);
  // Stops the test when the optional is empty, since the checks after it dereference it.
  ASSERT_TRUE(configuration.causes.has_value());
  EXPECT_EQ(configuration.causes->layer, "why");
  ASSERT_EQ(configuration.causes->tags.size(), 2U);
  EXPECT_EQ(configuration.causes->tags[0].name, "blur");
  EXPECT_FLOAT_EQ(configuration.causes->tags[0].threshold, 0.5F);
  EXPECT_EQ(configuration.causes->tags[0].tagIndex, 3U);
  EXPECT_EQ(configuration.causes->tags[1].name, "noise");
  EXPECT_FLOAT_EQ(configuration.causes->tags[1].threshold, 0.375F);
  EXPECT_EQ(configuration.causes->tags[1].tagIndex, 4U);
}

// Reads the same document without and then with the key, so absence is shown to be valid and not
// merely unreported. The description and weights come from different pairs, m.xml and f.bin, so
// exchanging either with a face network's own path would show.
TEST_F(HostConfigurationFiles, ReadsTheOptionalEyeNetwork) {
  json document = valid();
  EXPECT_FALSE(readHostConfiguration(write(document)).eyeNetwork.has_value());
  document["eyeNetwork"] = {{"description", "../models/m.xml"}, {"weights", "../models/f.bin"}};
  const auto eyes = readHostConfiguration(write(document)).eyeNetwork;
  ASSERT_TRUE(eyes.has_value());
  EXPECT_EQ(eyes->descriptionFile, folder.get() / "config/../models/m.xml");
  EXPECT_EQ(eyes->weightsFile, folder.get() / "config/../models/f.bin");
}

// A detail network needs its two files and a share; the number of windows, the causes and the
// out-of-focus tag may be left out, and the last three checks state what the reader gives then.
TEST_F(HostConfigurationFiles, ReadsTheOptionalDetailNetworkAndItsShare) {
  json document = valid();
  EXPECT_FALSE(readHostConfiguration(write(document)).detailNetwork.has_value());
  document["detailNetwork"] = {
      {"description", "../models/q.xml"}, {"weights", "../models/q.bin"}, {"share", 0.25}};
  const auto detail = readHostConfiguration(write(document)).detailNetwork;
  ASSERT_TRUE(detail.has_value());
  EXPECT_EQ(detail->files.descriptionFile, folder.get() / "config/../models/q.xml");
  EXPECT_EQ(detail->files.weightsFile, folder.get() / "config/../models/q.bin");
  EXPECT_FLOAT_EQ(detail->share, 0.25F);
  // The document names no windows, so this is the default.
  EXPECT_EQ(detail->windows, 3U);
  // Causes for the detail network come from a list beside its description file. No q.causes.json
  // has been written in this test, so there are none.
  EXPECT_FALSE(detail->causes.has_value());
  EXPECT_FALSE(detail->outOfFocusTagIndex.has_value());
}

// A share of 0 keeps the tagger's score and lets the detail view add its causes alone.
TEST_F(HostConfigurationFiles, AcceptsEveryDetailShareFromZeroToOne) {
  // Both ends belong to the range. The fault table below covers the outside with -0.1 and 1.5.
  for (const double share : {0.0, 1.0}) {
    json document = valid();
    document["detailNetwork"] = {
        {"description", "../models/q.xml"}, {"weights", "../models/q.bin"}, {"share", share}};
    const auto detail = readHostConfiguration(write(document)).detailNetwork;
    ASSERT_TRUE(detail.has_value()) << share;
    EXPECT_FLOAT_EQ(detail->share, static_cast<float>(share));
  }
}

// The detail network's own thresholds come from its cause list, where 1 and above mean a cause
// it never gives.
TEST_F(HostConfigurationFiles, ReadsTheDetailNetworksWindowsCausesAndOutOfFocusTag) {
  // The detail network gets files of its own here, so that its cause list, d.causes.json, is
  // separate from the q.causes.json that would belong to the tagger's networks.
  std::ofstream{folder.get() / "models/d.xml"};
  std::ofstream{folder.get() / "models/d.bin"};
  // The list is found by name: d.xml leads to d.causes.json in the same folder. Its causes are
  // blur with tag 3 and noise with tag 4, the same as in valid() and in the same order, which the
  // reader requires. The layer and the thresholds may differ: 0.25 and 1.5 here against 0.5 and
  // 0.375 there.
  std::ofstream(folder.get() / "models/d.causes.json")
      << R"({"layer": "detail causes", "causes": [)"
         R"({"name": "blur", "threshold": 0.25, "tagIndex": 3},)"
         R"({"name": "noise", "threshold": 1.5, "tagIndex": 4}]})";
  json document = valid();
  document["detailNetwork"] = {{"description", "../models/d.xml"},
                               {"weights", "../models/d.bin"},
                               {"share", 0.5},
                               {"windows", 5},
                               {"outOfFocus", {{"tagIndex", 10}}}};
  const auto detail = readHostConfiguration(write(document)).detailNetwork;
  ASSERT_TRUE(detail.has_value());
  EXPECT_EQ(detail->windows, 5U);
  // Comparing the optional with a plain number also fails when it is empty, so no separate check
  // for a value is needed.
  EXPECT_EQ(detail->outOfFocusTagIndex, 10U);
  ASSERT_TRUE(detail->causes.has_value());
  EXPECT_EQ(detail->causes->layer, "detail causes");
  ASSERT_EQ(detail->causes->tags.size(), 2U);
  EXPECT_FLOAT_EQ(detail->causes->tags[0].threshold, 0.25F);
  // The threshold above 1 comes through unchanged; it is neither refused nor clamped to 1.
  EXPECT_FLOAT_EQ(detail->causes->tags[1].threshold, 1.5F);
  // The tagger's list refuses what the detail network's may hold.
  std::ofstream(folder.get() / "models/q.causes.json")
      << R"({"layer": "why", "causes": [{"name": "blur", "threshold": 1.5, "tagIndex": 3}]})";
  // Without a second argument the strict rule applies, so 1.5 is refused. The next check reads the
  // same file with the lenient rule and gets the value, which shows that the argument alone makes
  // the difference.
  EXPECT_THROW(readCauseListOf(folder.get() / "models/q.xml"), ConfigurationError);
  EXPECT_EQ(readCauseListOf(folder.get() / "models/q.xml", CauseThresholds::MAY_NEVER_FIRE)
                ->tags[0]
                .threshold,
            1.5F);
  // Causes that are not the tagger's, in its order, cannot be combined with them.
  std::ofstream(folder.get() / "models/d.causes.json")
      << R"({"layer": "detail causes", "causes": [)"
         R"({"name": "noise", "threshold": 0.25, "tagIndex": 4},)"
         R"({"name": "blur", "threshold": 0.5, "tagIndex": 3}]})";
  // Opening d.causes.json again has replaced its contents, now with noise before blur. The
  // q.causes.json from the step above is still there with its refused threshold, yet the message
  // expected below concerns the detail network, since the document names the tagger's causes
  // itself.
  const auto file = write(document);
  EXPECT_EQ(vyr::test::messageOf<ConfigurationError>([&] { readHostConfiguration(file); }),
            file.string() + ": the detail network's causes (" +
                (folder.get() / "config/../models/d.causes.json").string() +
                ") must be the tagger's causes, in their order");
}

TEST_F(HostConfigurationFiles, ReportsNoCausesWhenTheConfigurationNamesNone) {
  json document = valid();
  // With this key gone the reader would turn to a list beside the networks. None was written in
  // this test, so the result is empty and not an error.
  document.erase("causes");
  EXPECT_FALSE(readHostConfiguration(write(document)).causes.has_value());
}

// What the tagger's networks state beside them, written as a model builder writes it.
void writeCauseList(const std::filesystem::path& network, const json& causes) {
  // For models/q.xml this writes models/q.causes.json. The layer is "causes" while valid() names
  // "why", so a test can tell from the layer which of the two sources was used.
  std::ofstream(causeListFileOf(network)) << json{{"layer", "causes"}, {"causes", causes}}.dump();
}

// The outer braces hold a single object and so make an array with one entry, the form
// writeCauseList expects for its causes.
const json BLUR_AT_A_QUARTER = {{{"name", "blur"}, {"tagIndex", 6}, {"threshold", 0.25}}};

// One list is enough for both networks, because valid() gives them the same description file and
// so the same list beside it.
TEST_F(HostConfigurationFiles, ReadsTheCausesTheNetworkStatesWhenTheConfigurationNamesNone) {
  writeCauseList(folder.get() / "models/q.xml",
                 {{{"name", "blur"}, {"tagIndex", 6}, {"threshold", 0.25}},
                  {{"name", "noise"}, {"tagIndex", 7}, {"threshold", 0.5}}});
  json document = valid();
  // Needed because causes named in the configuration take precedence and would hide the list.
  document.erase("causes");
  const auto causes = readHostConfiguration(write(document)).causes;
  ASSERT_TRUE(causes.has_value());
  EXPECT_EQ(causes->layer, "causes");
  // The entries are written as name, threshold, tag index, while the JSON above has the tag index
  // second; JSON keys are matched by name, so their order there is irrelevant. The parentheses
  // keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(causes->tags, (std::vector<CauseTag>{{"blur", 0.25F, 6}, {"noise", 0.5F, 7}}));
  // Records which file the causes came from. It stays empty when they come from the configuration
  // itself, as the next test shows.
  EXPECT_EQ(causes->listFile, folder.get() / "config/../models/q.causes.json");
}

// A configuration written before the networks stated their causes keeps the causes it names.
TEST_F(HostConfigurationFiles, TheCausesTheConfigurationNamesComeBeforeTheNetworksList) {
  writeCauseList(folder.get() / "models/q.xml", BLUR_AT_A_QUARTER);
  const auto causes = readHostConfiguration(write(valid())).causes;
  ASSERT_TRUE(causes.has_value());
  EXPECT_EQ(causes->layer, "why");
  // Two tags can only be those of valid(); the list beside the network holds one.
  EXPECT_EQ(causes->tags.size(), 2U);
  EXPECT_TRUE(causes->listFile.empty());
}

// Either network may rate an image, so a portrait network of its own files must state what the
// landscape network states: the same list, or none.
TEST_F(HostConfigurationFiles, RejectsTaggerNetworksThatStateDifferentCauses) {
  // These files must exist before the first read, or the reader would complain about a missing
  // file and not about the causes.
  std::ofstream{folder.get() / "models/p.xml"};
  std::ofstream{folder.get() / "models/p.bin"};
  json document = valid();
  document.erase("causes");
  // Entry 1 is the network that "portraitNetwork" names, so from here on the two networks look for
  // their lists in different places, q.causes.json and p.causes.json.
  document["networks"][1]["description"] = "../models/p.xml";
  document["networks"][1]["weights"] = "../models/p.bin";
  writeCauseList(folder.get() / "models/q.xml", BLUR_AT_A_QUARTER);
  // The configuration is written once. Between the reads below only the portrait network's list
  // changes, so the three outcomes depend on that list alone.
  const auto file = write(document);
  const std::string message =
      file.string() +
      ": the landscape network \"quality\" and the portrait network \"quality-portrait\" must "
      "state the same causes (" +
      (folder.get() / "config/../models/q.causes.json").string() + ", " +
      (folder.get() / "config/../models/p.causes.json").string() + ")";
  // First state: the landscape network has a list and the portrait network has none. One list and
  // no list count as different.
  EXPECT_EQ(vyr::test::messageOf<ConfigurationError>([&] { readHostConfiguration(file); }),
            message);
  // Second state: name and tag index agree and only the threshold differs, 0.5 against 0.25. That
  // is enough for the same refusal, so thresholds are part of the comparison.
  writeCauseList(folder.get() / "models/p.xml",
                 {{{"name", "blur"}, {"tagIndex", 6}, {"threshold", 0.5}}});
  EXPECT_EQ(vyr::test::messageOf<ConfigurationError>([&] { readHostConfiguration(file); }),
            message);
  // Third state: equal lists in two files. The configuration is accepted and the common causes are
  // returned.
  writeCauseList(folder.get() / "models/p.xml", BLUR_AT_A_QUARTER);
  EXPECT_EQ(readHostConfiguration(file).causes->tags, (std::vector<CauseTag>{{"blur", 0.25F, 6}}));
}

TEST_F(HostConfigurationFiles, TakesTheHaarCascadeInsteadOfTheFaceNetworksWhenAskedTo) {
  json document = valid();
  document["faceDetector"] = "haar";
  document["faceCascade"] = CASCADE;
  // All three keys serve the neural detector, "eyesClosed" included, and none of them is required
  // once the Haar detector is asked for.
  for (const char* key : {"faceDetectionNetwork", "faceLandmarkNetwork", "eyesClosed"}) {
    document.erase(key);
  }
  const HostConfiguration configuration = readHostConfiguration(write(document));
  EXPECT_EQ(configuration.faceDetector, FaceDetectorKind::HAAR);
  EXPECT_EQ(configuration.faceCascadeFile, CASCADE);  // absolute paths stay as they are
}

// Stored configurations written before the face networks name only "faceCascade".
struct FaceDetectorCase {
  // Becomes part of the test's name, so it must be unique within the table and consist of
  // characters GoogleTest allows there, letters and digits.
  std::string name;
  std::function<void(json&)> change;  // applied to a valid configuration without "faceDetector"
  // Decides which half of the test runs: with a value the file must be accepted with that
  // detector, and without one it must be refused with the message below.
  std::optional<FaceDetectorKind> expected;
  std::string expectedMessageEnd;  // after "<file>: ", when no detector is expected
};

// Deriving from the file fixture gives the parameterised tests the same folder, valid() and
// write() as the plain ones.
class HostConfigurationFaceDetector : public HostConfigurationFiles,
                                      public testing::WithParamInterface<FaceDetectorCase> {};

// Leaves a document that has no trace of the neural detector. The signature matches the change
// member of FaceDetectorCase, so the function can also stand in the table directly.
void eraseNeuralKeys(json& document) {
  for (const char* key : {"faceDetectionNetwork", "faceLandmarkNetwork", "eyesClosed"}) {
    document.erase(key);
  }
}

// The cases together spell out the rule. An explicit "faceDetector" decides. Without it, a file
// that names a cascade and no neural key means the Haar detector, and the other cases mean the
// neural one, whose keys are then required.
TEST_P(HostConfigurationFaceDetector, ChoosesTheDetectorTheFileMeans) {
  const FaceDetectorCase& testCase = GetParam();
  json document = valid();
  testCase.change(document);
  const auto file = write(document);
  // A case with an expected detector ends inside this block; the others go on to the refusal check
  // below.
  if (testCase.expected) {
    const HostConfiguration configuration = readHostConfiguration(file);
    EXPECT_EQ(configuration.faceDetector, *testCase.expected);
    if (*testCase.expected == FaceDetectorKind::HAAR) {
      EXPECT_EQ(configuration.faceCascadeFile, CASCADE);
    } else {
      EXPECT_EQ(configuration.faceDetectionNetwork.descriptionFile,
                folder.get() / "config/../models/f.xml");
    }
    return;
  }
  try {
    readHostConfiguration(file);
    // Reached only when the reader did not throw. It records a failure, since otherwise an
    // accepted file would let the test pass without a single check.
    ADD_FAILURE() << "accepted";
  } catch (const ConfigurationError& error) {
    // One side is a std::string, so the texts are compared and not the pointers. An exception of
    // another type is not caught here and fails the test.
    EXPECT_EQ(error.what(), file.string() + ": " + testCase.expectedMessageEnd);
  }
}

INSTANTIATE_TEST_SUITE_P(
    OldAndNewFiles, HostConfigurationFaceDetector,
    testing::Values(
        FaceDetectorCase{"OldFileWithTheCascadeOnly",
                         [](json& d) {
                           // Neither "faceDetector" nor a neural key is left, so the cascade alone
                           // selects the Haar detector.
                           eraseNeuralKeys(d);
                           d["faceCascade"] = CASCADE;
                         },
                         FaceDetectorKind::HAAR, ""},
        FaceDetectorCase{"OldFileWhoseCascadeIsGone",
                         [](json& d) {
                           // The choice is still Haar although the file is missing: the message
                           // names the cascade and does not ask for the neural keys.
                           eraseNeuralKeys(d);
                           d["faceCascade"] = "/nowhere/cascade.xml";
                         },
                         std::nullopt,
                         "the file /nowhere/cascade.xml named by \"faceCascade\" in the "
                         "configuration does not exist"},
        FaceDetectorCase{"NewFileWithTheNetworksOnly", [](json&) {}, FaceDetectorKind::NEURAL, ""},
        // As the packaged configuration names both.
        FaceDetectorCase{"NewFileWithTheNetworksAndTheCascade",
                         [](json& d) { d["faceCascade"] = CASCADE; }, FaceDetectorKind::NEURAL, ""},
        FaceDetectorCase{"NeitherMeansTheDefaultNeuralDetector", eraseNeuralKeys, std::nullopt,
                         "missing key \"faceDetectionNetwork\" in the configuration"},
        FaceDetectorCase{"ExplicitHaarBesideTheNetworks",
                         [](json& d) {
                           // The networks are present and would win by themselves, as in the case
                           // with the networks and the cascade; the explicit key overrides that.
                           d["faceDetector"] = "haar";
                           d["faceCascade"] = CASCADE;
                         },
                         FaceDetectorKind::HAAR, ""},
        FaceDetectorCase{"ExplicitNeuralBesideTheCascadeOnly",
                         [](json& d) {
                           // Without the explicit key this document would be an old file and mean
                           // Haar. Asking for the neural detector rules that out, so the missing
                           // network is reported.
                           eraseNeuralKeys(d);
                           d["faceDetector"] = "neural";
                           d["faceCascade"] = CASCADE;
                         },
                         std::nullopt, "missing key \"faceDetectionNetwork\" in the configuration"},
        // One neural key beside the cascade is a half-written new file, not an old one: it asks
        // for the rest of the neural keys rather than quietly falling back to the cascade.
        FaceDetectorCase{"TheCascadeAndOneNeuralKey",
                         [](json& d) {
                           // "eyesClosed" stays in the document and is the one neural key that the
                           // case is about.
                           d.erase("faceDetectionNetwork");
                           d.erase("faceLandmarkNetwork");
                           d["faceCascade"] = CASCADE;
                         },
                         std::nullopt,
                         "missing key \"faceDetectionNetwork\" in the configuration"}),
    [](const testing::TestParamInfo<FaceDetectorCase>& info) { return info.param.name; });

struct FaultCase {
  std::string name;
  // Applied to a fresh valid(), so whatever the reader refuses is due to this change.
  std::function<void(json&)> spoil;
  std::string expectedMessageEnd;  // after "<file>: "
};

class HostConfigurationFaults : public HostConfigurationFiles,
                                public testing::WithParamInterface<FaultCase> {};

TEST_P(HostConfigurationFaults, RejectsTheFileWithAMessageNamingTheFault) {
  json document = valid();
  GetParam().spoil(document);
  const auto file = write(document);
  // A copy, because the parameter is constant and the mark in it may have to be replaced.
  std::string expected = GetParam().expectedMessageEnd;
  const std::string folderMark = "<folder>";
  // The table is built before the temporary folder's path is known, so its messages carry a mark
  // in place of the path. Only the first mark is replaced, which suffices while a message names
  // one file; a message without a mark is left as it is.
  if (const auto at = expected.find(folderMark); at != std::string::npos) {
    expected.replace(at, folderMark.size(), folder.string());
  }
  EXPECT_EQ(vyr::test::messageOf<ConfigurationError>([&] { readHostConfiguration(file); }),
            file.string() + ": " + expected);
}

// Messages count from one while the documents are indexed from zero: a fault in networks[0] is
// reported in "network 1" and one in tags[1] of the causes as "cause 2". Several cases depend on
// values in valid(): a low threshold of 0.8 crosses the high one of 0.75, and naming "quality" for
// both orientations fails because 224 by 160 is not its own turned form. A changed value in
// valid() can therefore change what a case tests.
INSTANTIATE_TEST_SUITE_P(
    HostConfiguration, HostConfigurationFaults,
    testing::Values(
        FaultCase{"MissingNetworkFile",
                  [](json& d) { d["networks"][0]["weights"] = "../models/gone.bin"; },
                  "the file <folder>/config/../models/gone.bin named by \"weights\" in network 1 "
                  "does not exist"},
        FaultCase{"MissingTagFile", [](json& d) { d["tagDefinitions"] = "gone.xml"; },
                  "the file <folder>/config/gone.xml named by \"tagDefinitions\" in the "
                  "configuration does not exist"},
        FaultCase{"MissingKey", [](json& d) { d.erase("faceSegmenter"); },
                  "missing key \"faceSegmenter\" in the configuration"},
        FaultCase{"UnknownKey", [](json& d) { d["lowQuality"]["treshold"] = 0.1; },
                  "unknown key \"treshold\" in \"lowQuality\""},
        FaultCase{"EmptyName", [](json& d) { d["entireImageSegmenter"] = ""; },
                  "\"entireImageSegmenter\" in the configuration must be a non-empty string"},
        FaultCase{"EmptyPrecision", [](json& d) { d["networks"][0]["inferencePrecision"] = ""; },
                  "\"inferencePrecision\" in network 1 must be a non-empty string"},
        FaultCase{"ZeroWidth", [](json& d) { d["networks"][0]["inputWidth"] = 0; },
                  "\"inputWidth\" in network 1 must be a whole number from 1 to 65535"},
        FaultCase{"NegativeTagIndex", [](json& d) { d["highQuality"]["tagIndex"] = -1; },
                  "\"tagIndex\" in \"highQuality\" must be a tag index, a whole number of at "
                  "least 0"},
        FaultCase{"UnknownPortraitNetwork", [](json& d) { d["portraitNetwork"] = "tall"; },
                  "\"portraitNetwork\" names the network \"tall\", which \"networks\" lacks"},
        FaultCase{"ThresholdsCrossed", [](json& d) { d["lowQuality"]["threshold"] = 0.8; },
                  "the thresholds must satisfy 0 < lowQuality <= highQuality < 1"},
        FaultCase{"LowThresholdZero", [](json& d) { d["lowQuality"]["threshold"] = 0; },
                  "the thresholds must satisfy 0 < lowQuality <= highQuality < 1"},
        FaultCase{"HighThresholdOne", [](json& d) { d["highQuality"]["threshold"] = 1; },
                  "the thresholds must satisfy 0 < lowQuality <= highQuality < 1"},
        FaultCase{"TwoNetworksOfOneName",
                  [](json& d) { d["networks"].push_back(d["networks"][0]); },
                  "two networks are named \"quality\""},
        FaultCase{"PortraitNotTurned", [](json& d) { d["networks"][1]["inputHeight"] = 225; },
                  "the portrait network \"quality-portrait\" must take the landscape network's "
                  "input turned, \"inputWidth\" 160 and \"inputHeight\" 224, not \"inputWidth\" "
                  "160 and \"inputHeight\" 225"},
        FaultCase{"OneNetworkForBoth", [](json& d) { d["portraitNetwork"] = "quality"; },
                  "the portrait network \"quality\" must take the landscape network's input "
                  "turned, \"inputWidth\" 160 and \"inputHeight\" 224, not \"inputWidth\" 224 "
                  "and \"inputHeight\" 160"},
        FaultCase{"SegmentersOfOneName", [](json& d) { d["faceSegmenter"] = "whole"; },
                  "\"entireImageSegmenter\" and \"faceSegmenter\" must name different "
                  "segmenters, not both \"whole\""},
        FaultCase{"NoNetworks", [](json& d) { d["networks"] = json::array(); },
                  "\"networks\" must be a non-empty list"},
        FaultCase{"CauseThresholdOne", [](json& d) { d["causes"]["tags"][1]["threshold"] = 1; },
                  "the threshold of cause 2 must lie between 0 and 1"},
        FaultCase{"CauseThresholdZero", [](json& d) { d["causes"]["tags"][0]["threshold"] = 0; },
                  "the threshold of cause 1 must lie between 0 and 1"},
        FaultCase{"TwoCausesOfOneName", [](json& d) { d["causes"]["tags"][1]["name"] = "blur"; },
                  "two causes are named \"blur\""},
        FaultCase{"NoCauseTags", [](json& d) { d["causes"]["tags"] = json::array(); },
                  "\"tags\" in \"causes\" must be a non-empty list"},
        FaultCase{"CauseWithoutLayer", [](json& d) { d["causes"].erase("layer"); },
                  "missing key \"layer\" in \"causes\""},
        FaultCase{"UnknownCauseKey", [](json& d) { d["causes"]["tags"][0]["level"] = 1; },
                  "unknown key \"level\" in cause 1"},
        FaultCase{"UnknownFaceDetector", [](json& d) { d["faceDetector"] = "dnn"; },
                  "\"faceDetector\" must be \"neural\" or \"haar\""},
        FaultCase{"HaarWithoutCascade", [](json& d) { d["faceDetector"] = "haar"; },
                  "missing key \"faceCascade\" in the configuration"},
        FaultCase{"NeuralWithoutEyeThreshold", [](json& d) { d.erase("eyesClosed"); },
                  "missing key \"eyesClosed\" in the configuration"},
        FaultCase{"MissingFaceNetworkFile",
                  [](json& d) { d["faceLandmarkNetwork"]["weights"] = "../models/gone.bin"; },
                  "the file <folder>/config/../models/gone.bin named by \"weights\" in "
                  "\"faceLandmarkNetwork\" does not exist"},
        FaultCase{"MissingEyeNetworkFile",
                  [](json& d) {
                    // The description exists and eye.bin does not, so the weights are what the
                    // message must name.
                    d["eyeNetwork"] = {{"description", "../models/m.xml"},
                                       {"weights", "../models/eye.bin"}};
                  },
                  "the file <folder>/config/../models/eye.bin named by \"weights\" in "
                  "\"eyeNetwork\" does not exist"},
        FaultCase{"DetailShareBelowZero",
                  [](json& d) {
                    d["detailNetwork"] = {{"description", "../models/q.xml"},
                                          {"weights", "../models/q.bin"},
                                          {"share", -0.1}};
                  },
                  "\"share\" in \"detailNetwork\" must be a number from 0 to 1"},
        FaultCase{"DetailShareAboveOne",
                  [](json& d) {
                    d["detailNetwork"] = {{"description", "../models/q.xml"},
                                          {"weights", "../models/q.bin"},
                                          {"share", 1.5}};
                  },
                  "\"share\" in \"detailNetwork\" must be a number from 0 to 1"},
        FaultCase{"DetailWithoutShare",
                  [](json& d) {
                    // The share has no default, unlike the number of windows, which may be left
                    // out.
                    d["detailNetwork"] = {{"description", "../models/q.xml"},
                                          {"weights", "../models/q.bin"}};
                  },
                  "missing key \"share\" in \"detailNetwork\""},
        FaultCase{"DetailWithoutWindows",
                  [](json& d) {
                    // The key is present with the value 0, just below the accepted range of 1 to
                    // 8. Leaving the key out is no fault and gives 3.
                    d["detailNetwork"] = {{"description", "../models/q.xml"},
                                          {"weights", "../models/q.bin"},
                                          {"share", 0.5},
                                          {"windows", 0}};
                  },
                  "\"windows\" in \"detailNetwork\" must be a whole number from 1 to 8"},
        FaultCase{"DetailWithTooManyWindows",
                  [](json& d) {
                    // One more than the largest accepted number.
                    d["detailNetwork"] = {{"description", "../models/q.xml"},
                                          {"weights", "../models/q.bin"},
                                          {"share", 0.5},
                                          {"windows", 9}};
                  },
                  "\"windows\" in \"detailNetwork\" must be a whole number from 1 to 8"},
        FaultCase{"DetailOutOfFocusWithoutTag",
                  [](json& d) {
                    // "outOfFocus" as a whole is optional, but once present it must name its tag.
                    // The empty object has to be spelled out, as empty braces would give a JSON
                    // null.
                    d["detailNetwork"] = {{"description", "../models/q.xml"},
                                          {"weights", "../models/q.bin"},
                                          {"share", 0.5},
                                          {"outOfFocus", json::object()}};
                  },
                  "missing key \"tagIndex\" in \"outOfFocus\" in \"detailNetwork\""},
        FaultCase{"ZeroEyeThreshold", [](json& d) { d["eyesClosed"]["threshold"] = 0; },
                  "\"threshold\" in \"eyesClosed\" must be a number above 0"},
        FaultCase{"NotAnObject", [](json& d) { d = json::array(); },
                  "the configuration must be a JSON object"},
        FaultCase{"StarThresholdsFalling",
                  [](json& d) {
                    // valid() has no "starRatings"; indexing into the document creates it. Each
                    // number lies between 0 and 1, so only the step down from 0.6 to 0.4 breaks
                    // the rule.
                    d["starRatings"]["thresholds"] = {0.2, 0.6, 0.4, 0.8};
                  },
                  "\"thresholds\" in \"starRatings\" must rise strictly between 0 and 1"},
        FaultCase{"ThreeStarThresholds",
                  [](json& d) {
                    // These rise as they should, so the count is the only fault.
                    d["starRatings"]["thresholds"] = {0.2, 0.4, 0.6};
                  },
                  "\"thresholds\" in \"starRatings\" must be a list of four numbers"},
        FaultCase{"RejectAboveTheFirstStar",
                  [](json& d) {
                    // The four thresholds are valid by themselves; 0.3 is refused because it lies
                    // above the first of them, 0.2.
                    d["starRatings"] = {{"thresholds", {0.2, 0.4, 0.6, 0.8}}, {"rejectBelow", 0.3}};
                  },
                  "\"rejectBelow\" in \"starRatings\" must be a number above 0 and at most the "
                  "first threshold"}),
    [](const testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

// The default network holds its score below "High technical quality" whenever a cause lies above
// the threshold its builder recorded (image-quality.json); the host must tag with those very
// thresholds, from the configuration and the cause lists beside the networks, or a copy could
// carry a defect tag and the high-quality tag at once. With the detail network beside it, the
// quality thresholds and the share are the combined verdict's, which the builder calibrated
// together (image-quality-detail.json).
TEST(DefaultHostConfiguration, TagsWithTheThresholdsWrittenBesideTheDefaultNetwork) {
  const HostConfiguration configuration =
      readHostConfiguration(std::filesystem::path(VYR_SOURCE_DIR) / "data/vyr-host.json");
  // A model description that is missing or broken makes the parser throw, which fails the test, so
  // the comparisons below never run against an empty document.
  std::ifstream stream(std::filesystem::path(VYR_SOURCE_DIR) / "models/image-quality.json");
  const json network = json::parse(stream);
  std::ifstream detailStream(std::filesystem::path(VYR_SOURCE_DIR) /
                             "models/image-quality-detail.json");
  const json detail = json::parse(detailStream);
  ASSERT_TRUE(configuration.detailNetwork.has_value());
  // Only the file name is compared, because the folder part depends on where the source tree lies
  // and on how the configuration writes its relative path.
  EXPECT_EQ(configuration.detailNetwork->files.descriptionFile.filename(),
            "image-quality-detail.xml");
  ASSERT_TRUE(configuration.detailNetwork->causes.has_value());
  const json& detailCauses = detail.at("causes");
  ASSERT_EQ(configuration.detailNetwork->causes->tags.size(), detailCauses.size());
  // Entries are paired by position, so the reader must keep the order of the list. The size check
  // before the loop keeps the index valid on both sides.
  for (std::size_t cause = 0; cause < detailCauses.size(); ++cause) {
    // Exact equality is meant here, not closeness. Both sides are the float nearest to a decimal
    // number in a file, so they agree when the files state the same number, and a threshold
    // rounded by hand in one place shows up.
    EXPECT_EQ(configuration.detailNetwork->causes->tags[cause].threshold,
              detailCauses[cause].at("threshold").get<float>())
        << detailCauses[cause].at("name").get<std::string>();
  }
  EXPECT_EQ(configuration.detailNetwork->share,
            detail.at("combination").at("detailShare").get<float>());
  // The quality thresholds are compared with the detail network's description and not with that of
  // the tagger's network, whose file supplies only the causes below.
  EXPECT_EQ(configuration.highQuality.threshold,
            detail.at("highQuality").at("threshold").get<float>());
  EXPECT_EQ(configuration.lowQuality.threshold,
            detail.at("lowQuality").at("threshold").get<float>());
  ASSERT_TRUE(configuration.causes.has_value());
  const json& causes = network.at("causes");
  ASSERT_EQ(configuration.causes->tags.size(), causes.size());
  for (std::size_t cause = 0; cause < causes.size(); ++cause) {
    // Names are checked as well as thresholds, since a matching number under another cause would
    // put the threshold on the wrong tag.
    EXPECT_EQ(configuration.causes->tags[cause].name, causes[cause].at("name").get<std::string>());
    EXPECT_EQ(configuration.causes->tags[cause].threshold,
              causes[cause].at("threshold").get<float>())
        << configuration.causes->tags[cause].name;
  }
}

TEST_F(HostConfigurationFiles, StarRatingBandsAreOptional) {
  const HostConfiguration defaults = readHostConfiguration(write(valid()));
  // Leaving out "starRatings" gives these bands and no rejection limit. The parentheses around the
  // array protect its commas from the macro.
  EXPECT_EQ(defaults.starRatings.thresholds, (std::array<float, 4>{0.2F, 0.4F, 0.6F, 0.8F}));
  EXPECT_FALSE(defaults.starRatings.rejectBelow.has_value());

  json document = valid();
  // The limit of 0.1 is allowed because it does not exceed the first threshold, 0.3.
  document["starRatings"] = {{"thresholds", {0.3, 0.5, 0.7, 0.9}}, {"rejectBelow", 0.1}};
  const HostConfiguration set = readHostConfiguration(write(document));
  // The float literals matter: the JSON numbers are read into floats, and 0.3 as a double would
  // not equal 0.3F.
  EXPECT_EQ(set.starRatings.thresholds, (std::array<float, 4>{0.3F, 0.5F, 0.7F, 0.9F}));
  EXPECT_EQ(set.starRatings.rejectBelow, 0.1F);
}

TEST_F(HostConfigurationFiles, ReadsTheInferencePrecisionANetworkAsksFor) {
  json document = valid();
  // The precision is a setting of a single network entry. The text is handed through as written;
  // an empty one is refused, as the fault table shows.
  document["networks"][0]["inferencePrecision"] = "bf16";
  EXPECT_EQ(readHostConfiguration(write(document)).networks[0].inferencePrecision, "bf16");
}

TEST_F(HostConfigurationFiles, RejectsAFileThatIsNotJson) {
  // Written by hand and not through write(), which can only produce well-formed JSON.
  const auto file = folder.get() / "broken.json";
  std::ofstream(file) << "{\"networks\": [";
  // The JSON library's parse error must arrive as a ConfigurationError, so that callers have one
  // type to catch for a bad file. The text is not compared here.
  EXPECT_THROW(readHostConfiguration(file), ConfigurationError);
}

TEST_F(HostConfigurationFiles, NamesAConfigurationFileThatDoesNotExist) {
  // Nothing is created at this path. The message still begins with the file, in the same form as
  // the faults found inside a configuration.
  const auto file = folder.get() / "none.json";
  EXPECT_EQ(vyr::test::messageOf<ConfigurationError>([&] { readHostConfiguration(file); }),
            file.string() + ": cannot be read");
}

}  // namespace
}  // namespace vyr::host
