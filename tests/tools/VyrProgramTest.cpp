// Drives the built `vyr` program, as a user runs it, on real files and checks what it prints
// and its exit status.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "support/QualityNetworks.hpp"
#include "support/RequireSamplePhotographs.hpp"
#include "support/SampleImages.hpp"
#include "support/SmallFileSystem.hpp"
#include "support/TemporaryFolder.hpp"
#include "tools/ProgramUnderTest.hpp"

namespace vyr::test {
namespace {

using nlohmann::json;
using std::filesystem::path;

// Runs the program without a shell, so that no path needs quoting; `environment` is set for
// the program alone. Its standard output goes to `standardOutput`, or is closed when there is
// none; errors are captured.
ProgramRun runWithStandardOutput(
    const std::vector<std::string>& arguments, const std::optional<path>& standardOutput,
    const std::vector<std::pair<std::string, std::string>>& environment = {}) {
  // The folder stays in scope until the return statement has read the error file, so the text is
  // taken before the folder's destructor runs.
  const TemporaryFolder capture;
  const path errors = capture.get() / "err";
  // After the fork only the child enters the branch below, and it leaves it through execv or
  // _exit, so no test code runs twice. What the child changes there, its descriptors and its
  // environment, does not reach the test process.
  const pid_t child = fork();
  if (child == 0) {
    const int errorFile = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The errors go to a file and not to a pipe, so a child that prints a lot cannot block on a
    // full pipe while the parent is still waiting for it to end.
    dup2(errorFile, STDERR_FILENO);
    if (standardOutput) {
      const int outputFile = open(standardOutput->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(outputFile, STDOUT_FILENO);
    } else {
      // Closing the descriptor is not the same as sending the output to /dev/null: writes to a
      // closed descriptor fail, and the test of an unwritable standard output needs that failure
      // to happen.
      close(STDOUT_FILENO);
    }
    // The last argument 1 replaces a value inherited from the test process. A test can therefore
    // give its own XDG_CONFIG_HOME for one run although the suite has already set that variable
    // for all of them.
    for (const auto& [name, value] : environment) {
      setenv(name.c_str(), value.c_str(), 1);
    }
    // By convention the first argument is the program's own path. execv takes pointers to
    // non-const characters but does not write through them, which is what makes the const_casts
    // acceptable; the strings belong to `arguments`, which outlives the call.
    std::vector<char*> argv{const_cast<char*>(PROGRAM)};
    for (const auto& argument : arguments) {
      argv.push_back(const_cast<char*>(argument.c_str()));
    }
    // execv finds the end of the argument list by this null pointer, so it has to be the last
    // element added.
    argv.push_back(nullptr);
    execv(PROGRAM, argv.data());
    // Reached only if execv failed, since a successful call does not return. _exit is used and not
    // exit, so that the child does not run the exit handlers or flush the buffers it inherited
    // from the test process. 127 is the status a shell gives for a command it cannot start, and no
    // test expects it.
    _exit(127);
  }
  int status = 0;
  // Waiting for the end of the child also guarantees that both output files are complete before
  // anyone reads them.
  waitpid(child, &status, 0);
  // A program ended by a signal has no exit status, so it is reported as -1, which no test
  // expects: a crash fails the status check and is not mistaken for an ordinary refusal. The
  // output field stays empty here because the text is in the caller's file; `run` fills it in.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, "", fileText(errors)};
}

// Runs the program with its standard output captured.
ProgramRun run(const std::vector<std::string>& arguments,
               const std::vector<std::pair<std::string, std::string>>& environment = {}) {
  const TemporaryFolder capture;
  const path output = capture.get() / "out";
  ProgramRun result = runWithStandardOutput(arguments, output, environment);
  // The child has ended by now, so the file holds everything it printed. Reading it has to come
  // before `capture` goes out of scope at the end of the function.
  result.output = fileText(output);
  return result;
}

// The stream is a temporary that ends with the statement, so the text is flushed and the file
// closed before the function returns. A program started next sees the whole file. An existing file
// is replaced, which lets a test rewrite its settings between two runs.
void writeText(const path& file, const std::string& text) { std::ofstream(file) << text; }

// A tag definition file holding the given nodes.
std::string tagDefinition(const std::string& nodes) {
  // The nodes are inserted as they are, without escaping, so callers pass well-formed XML
  // elements. Several nodes may stand side by side, since the root element wraps them.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<root xmlns=\"https://vyr.example.org/schemas/tagging/Annotations\">\n" +
         nodes + "\n</root>\n";
}

// A final line break does not produce an extra empty element: "a\nb\n" gives two lines and an
// empty text gives none. The size of the result can therefore be compared directly with the number
// of rows expected, header included.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    result.push_back(line);
  }
  return result;
}

// The ratings of JSON Lines output, without the lines of files that were not rated.
std::vector<json> ratingLines(const std::string& text);

// json::parse throws on a line that is not JSON, and an empty line counts as one. Using this
// function thus also checks that nothing but JSON objects was printed on the standard output; the
// exception fails the test.
std::vector<json> jsonLines(const std::string& text) {
  std::vector<json> result;
  for (const auto& line : lines(text)) {
    result.push_back(json::parse(line));
  }
  return result;
}

// JSON Lines output has a line for a file that was not rated as well, marked by the key
// "notRated". remove_if moves the ratings to the front in their order, and erase cuts off what is
// left behind them.
std::vector<json> ratingLines(const std::string& text) {
  std::vector<json> ratings = jsonLines(text);
  ratings.erase(std::remove_if(ratings.begin(), ratings.end(),
                               [](const json& line) { return line.contains("notRated"); }),
                ratings.end());
  return ratings;
}

// Networks whose score is the mean blue value of what they are fed, over 255, so that a plain
// image of blue value b rates b / 255 whatever its size; the portrait network halves it, so a
// score tells which network ran. Low quality below 0.3, high above 0.7.
class VyrProgram : public testing::Test {
 protected:
  // With this scale a blue value of 51 scores 51 / 255 = 0.2, and 255 scores exactly 1, the upper
  // end of the range a rating may have.
  static constexpr float LANDSCAPE_SCALE = 1.0F / 255.0F;
  // Half the landscape scale: a blue value of 204 scores 0.4 here and 0.8 in the landscape
  // network, so a picture sent to the wrong network misses its expected score by a factor of two.
  static constexpr float PORTRAIT_SCALE = 0.5F / 255.0F;

  // GoogleTest calls this once for a test suite and not once for a test, so the networks are
  // written a single time. The parameterised fixtures derived from this one are suites of their
  // own and inherit the function: each gets a fresh folder and configuration, and the pointers are
  // set anew after the previous suite has deleted its objects.
  static void SetUpTestSuite() {
    setup = new TemporaryFolder();
    const path folder = setup->get();
    // The compiled networks go to a cache of the tests' own, not to the user's.
    setenv("XDG_CACHE_HOME", (folder / "cache").c_str(), 1);
    // Nor are the user's own settings read.
    setenv("XDG_CONFIG_HOME", (folder / "settings").c_str(), 1);
    // The argument 0 selects the channel, blue in OpenCV's blue, green, red order; the detail
    // network of later tests passes 1 for green. The two inputs are 64 x 48 and 48 x 64, as the
    // program demands that the portrait input be the landscape one turned.
    const auto landscape =
        writeChannelMeanNetwork(folder.string(), "landscape", 64, 48, 0, LANDSCAPE_SCALE);
    const auto portrait =
        writeChannelMeanNetwork(folder.string(), "portrait", 48, 64, 0, PORTRAIT_SCALE);
    // The indices must agree with the "tagIndex" values of the configuration below: 1 for low
    // quality, 2 for high quality and 3 for closed eyes. Index 0 has to exist too, since the
    // program refuses a tag file without it.
    std::ofstream(folder / "tags.xml") << tagDefinition(
        "<group name=\"technical\"><leaf name=\"quality\" index=\"0\"/>"
        "<leaf name=\"low quality\" index=\"1\"/><leaf name=\"high quality\" index=\"2\"/>"
        "<leaf name=\"eyes closed\" index=\"3\"/></group>");
    // Tests copy this object and change the copy. They must not write to it directly, because it
    // is shared by the whole suite and a change would leak into the tests that run after.
    baseConfiguration = new json(twoNetworkConfiguration(landscape, portrait));
    // `update` adds these keys to the ones the two-network configuration already has and replaces
    // those of the same name. The low and high thresholds leave a band from 0.3 to 0.7 in which a
    // photograph gets neither tag.
    baseConfiguration->update({{"faceDetectionNetwork", faceNetwork("face-detection-full-range")},
                               {"faceLandmarkNetwork", faceNetwork("face-landmarks")},
                               {"eyeNetwork", faceNetwork("iris-landmarks")},
                               {"eyesClosed", {{"threshold", 0.15}, {"tagIndex", 3}}},
                               {"lowQuality", {{"threshold", 0.3}, {"tagIndex", 1}}},
                               {"highQuality", {{"threshold", 0.7}, {"tagIndex", 2}}}});
    // The file is put beside the networks and the tag file because relative names in a
    // configuration are resolved from its own folder. Tests that write a changed configuration
    // into the same folder can keep using bare file names.
    writeConfiguration(*baseConfiguration, folder / "host.json");
  }

  // The face networks the set-up extracts and converts.
  static json faceNetwork(const std::string& name) {
    // Both paths are built from the source directory and not from the configuration's folder, so a
    // configuration copied or written elsewhere still finds the face networks.
    const path folder = path(VYR_SOURCE_DIR) / "models/mediapipe";
    return {{"description", (folder / (name + ".xml")).string()},
            {"weights", (folder / (name + ".bin")).string()}};
  }

  // Deleting the folder object has to wait for the last test of the suite, because every test's
  // configuration refers to the networks in it.
  static void TearDownTestSuite() {
    delete baseConfiguration;
    delete setup;
  }

  static void writeConfiguration(const json& configuration, const path& file) {
    // The indentation of 2 also fixes the spelling of a pair as key, colon, space, value. The test
    // of a number beyond range searches the written file for that exact text, so a compact dump
    // would break it.
    std::ofstream(file) << configuration.dump(2);
  }

  static std::string configurationFile() { return (setup->get() / "host.json").string(); }

  // Puts the subcommand and the suite's configuration in front of the given arguments. A test that
  // needs another configuration, or the default one, calls `run` itself, so that "--config" is not
  // given twice.
  ProgramRun rate(const std::vector<std::string>& arguments,
                  const std::vector<std::pair<std::string, std::string>>& environment = {}) const {
    std::vector<std::string> all = {"rate", "--config", configurationFile()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return run(all, environment);
  }

  // The parameters are width first, while cv::Mat takes rows first, hence the swap below. Only
  // blue varies: green is fixed at 90 and red at 40, and the detail network's test relies on that
  // 90. Callers name a PNG file, which keeps the pixels exact, so scores can be compared to within
  // 1e-5.
  path plainImage(const std::string& name, int width, int height, int blue) const {
    const path file = images.get() / name;
    writeImage(file, cv::Mat(height, width, CV_8UC3, cv::Scalar(blue, 90, 40)));
    return file;
  }

  // The two static pointers belong to the suite and are made and deleted by its set-up and
  // tear-down.
  static TemporaryFolder* setup;
  static json* baseConfiguration;
  // GoogleTest builds a new fixture object for each test, so each test starts with an empty
  // folder. That is why tests can reuse names such as a.png and can count the files in the folder.
  TemporaryFolder images;
};

// Null until the set-up of the suite runs, so nothing may use these at static initialisation, for
// instance while the parameter lists further down are built.
TemporaryFolder* VyrProgram::setup = nullptr;
json* VyrProgram::baseConfiguration = nullptr;

TEST_F(VyrProgram, RatesWithTheNetworkScoreAndAddsTheLowOrHighTag) {
  // The three blue values fall on the three sides of the thresholds: 51 / 255 = 0.2 is below 0.3,
  // 153 / 255 = 0.6 lies between, and 230 / 255, about 0.902, is above 0.7.
  const auto low = plainImage("low.png", 300, 200, 51);
  const auto middle = plainImage("middle.png", 300, 200, 153);
  const auto high = plainImage("high.png", 300, 200, 230);
  const ProgramRun result =
      rate({"--format", "jsonl", low.string(), middle.string(), high.string()});
  // The status is asserted before the output is parsed, and the captured errors are added to the
  // failure message. Otherwise a run that stopped early would show up as a puzzling JSON error.
  ASSERT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(result.errors, "");
  const auto ratings = jsonLines(result.output);
  ASSERT_EQ(ratings.size(), 3U);

  EXPECT_EQ(ratings[0]["path"], low.string());
  EXPECT_NEAR(ratings[0]["score"].get<float>(), 0.2F, 1e-5F);
  // A photograph without faces reports an empty array, not a missing key. The key is missing when
  // no faces were searched for, which the test of "--no-faces" checks.
  EXPECT_EQ(ratings[0]["faces"], json::array());
  // The quality tag and its group "technical" come first, and the band tag is added after them, so
  // its index is 2 whenever there is one.
  ASSERT_EQ(ratings[0]["tags"].size(), 3U);
  EXPECT_EQ(ratings[0]["tags"][0]["name"], "quality");
  EXPECT_EQ(ratings[0]["tags"][1]["name"], "technical");
  EXPECT_EQ(ratings[0]["tags"][2]["name"], "low quality");
  // The low tag is scored by how far the rating lies below the threshold, as a share of the
  // threshold: (0.3 - 0.2) / 0.3 is about 0.333. A rating of 0 would score 1.
  EXPECT_NEAR(ratings[0]["tags"][2]["score"].get<float>(), (0.3F - 0.2F) / 0.3F, 1e-5F);

  EXPECT_NEAR(ratings[1]["score"].get<float>(), 0.6F, 1e-5F);
  EXPECT_EQ(ratings[1]["tags"].size(), 2U);  // between the thresholds: no band tag

  EXPECT_NEAR(ratings[2]["score"].get<float>(), 230.0F / 255.0F, 1e-5F);
  ASSERT_EQ(ratings[2]["tags"].size(), 3U);
  EXPECT_EQ(ratings[2]["tags"][2]["name"], "high quality");
  // The high tag divides by the room above its threshold, 1 - 0.7 = 0.3, so a perfect rating
  // scores 1. Here (0.902 - 0.7) / 0.3 is about 0.673.
  EXPECT_NEAR(ratings[2]["tags"][2]["score"].get<float>(), (230.0F / 255.0F - 0.7F) / 0.3F, 1e-5F);
}

// The test networks' score layer read as a cause layer of one value, the mean blue value over
// 255: above the threshold it earns its tag, scored by its distance beyond.
TEST_F(VyrProgram, ReportsEachCauseValueAndTagsItAboveItsThreshold) {
  json configuration = *baseConfiguration;
  // The outermost braces of the "tags" value make a JSON array, here of a single object. Leaving a
  // pair out would turn the list of causes into one object, which is a different configuration.
  configuration["causes"] = {
      {"layer", "score"}, {"tags", {{{"name", "blueness"}, {"threshold", 0.5}, {"tagIndex", 2}}}}};
  const path file = setup->get() / "causes.json";
  writeConfiguration(configuration, file);
  // 102 / 255 = 0.4 stays below the cause's threshold of 0.5, and 204 / 255 = 0.8 exceeds it. The
  // same values are the quality scores, because the cause is read from the score layer.
  const auto pale = plainImage("pale.png", 300, 200, 102);
  const auto blue = plainImage("blue.png", 300, 200, 204);
  const ProgramRun result =
      run({"rate", "--config", file.string(), "--format", "jsonl", pale.string(), blue.string()});
  ASSERT_EQ(result.status, 0) << result.errors;
  const auto ratings = jsonLines(result.output);
  ASSERT_EQ(ratings.size(), 2U);
  EXPECT_NEAR(ratings[0]["causes"]["blueness"].get<float>(), 0.4F, 1e-5F);
  EXPECT_EQ(ratings[0]["tags"].size(), 2U);  // between the quality thresholds, below the cause's
  EXPECT_NEAR(ratings[1]["causes"]["blueness"].get<float>(), 0.8F, 1e-5F);
  // 0.8 is above the high quality threshold too: its tag holds the larger of the two scores.
  ASSERT_EQ(ratings[1]["tags"].size(), 3U);
  EXPECT_EQ(ratings[1]["tags"][2]["name"], "high quality");
  // Two rules ask for the same tag. As a cause it scores (0.8 - 0.5) / 0.5 = 0.6, as the high
  // quality band (0.8 - 0.7) / 0.3, about 0.333. One tag is reported, with 0.6.
  EXPECT_NEAR(ratings[1]["tags"][2]["score"].get<float>(), (0.8F - 0.5F) / 0.5F, 1e-5F);
}

// A detail network of 32 x 32 pixels that scores the mean green value over 255, given half the
// reported score. The photograph is flat but for a patch of green stripes 8 pixels wide: the
// subject's window goes to the patch, where any window holds half green, so the detail scores 0.5 and the
// tagger's network (blue 102 over 255) 0.4.
TEST_F(VyrProgram, MixesTheDetailNetworksScoreOfTheMostDetailedWindowIntoTheScore) {
  json configuration = *baseConfiguration;
  // The output layer is called "quality" here because the program looks for that name in a detail
  // network; one of the configuration faults further down shows the refusal when it is missing.
  const auto detail =
      writeChannelMeanNetwork(setup->get().string(), "detail", 32, 32, 1, 1.0F / 255.0F, "quality");
  // A share of 0.5 gives half the reported score to the detail network and leaves the other half
  // to the score of the whole image.
  configuration["detailNetwork"] = {
      {"description", detail.description}, {"weights", detail.weights}, {"share", 0.5}};
  const path file = setup->get() / "detail.json";
  writeConfiguration(configuration, file);
  // Blue is 102 everywhere, stripes included, so the score of the whole image stays at 0.4
  // wherever its window falls. Green starts at 0 so that the stripes alone feed the detail
  // network.
  cv::Mat photograph(200, 300, CV_8UC3, cv::Scalar(102, 0, 40));
  // Stripes start at 200, 216 and so on up to 280, six in all, each 8 pixels of full green
  // followed by 8 without. A window of 32 columns spans two whole periods, so wherever it starts
  // inside the patch it holds 16 green columns.
  for (int x = 200; x < 296; x += 16) {
    photograph(cv::Rect(x, 100, 8, 96)).setTo(cv::Scalar(102, 255, 40));
  }
  const path striped = images.get() / "striped.png";
  writeImage(striped, photograph);
  const path flat = plainImage("flat.png", 300, 200, 102);

  const ProgramRun result = run(
      {"rate", "--config", file.string(), "--format", "jsonl", striped.string(), flat.string()});
  ASSERT_EQ(result.status, 0) << result.errors;
  const auto ratings = jsonLines(result.output);
  ASSERT_EQ(ratings.size(), 2U);
  const json& mixed = ratings[0];
  EXPECT_NEAR(mixed["detail"]["wholeImageScore"].get<float>(), 0.4F, 1e-5F);
  EXPECT_NEAR(mixed["detail"]["score"].get<float>(), 0.5F, 0.02F);
  // The expected mix is computed from the detail score the program reports, not from the ideal
  // 0.5. The tolerance of 0.02 on the detail score therefore does not loosen this check of the
  // arithmetic: 0.5 * 0.4 + 0.5 * 0.5 = 0.45.
  EXPECT_NEAR(mixed["score"].get<float>(),
              0.5F * 0.4F + 0.5F * mixed["detail"]["score"].get<float>(), 1e-5F);
  // The quality tag must carry the mixed score, not that of the whole image, or the tags and the
  // rating would contradict each other.
  EXPECT_NEAR(mixed["tags"][0]["score"].get<float>(), mixed["score"].get<float>(), 1e-6F);
  const json& window = mixed["detail"]["window"];
  // The window is reported as fractions of the photograph, which is 300 x 200 here, so its 32
  // pixels become 32 / 300 across and 32 / 200 down.
  EXPECT_NEAR(window["width"].get<float>(), 32.0F / 300.0F, 1e-6F);
  EXPECT_NEAR(window["height"].get<float>(), 32.0F / 200.0F, 1e-6F);
  // At least half of the window on the patch (which starts at 200, 100).
  EXPECT_GE(window["x"].get<float>() * 300.0F, 184.0F);
  EXPECT_GE(window["y"].get<float>() * 200.0F, 84.0F);
  // A flat photograph has no detail: the window is the middle one, green 90 there.
  EXPECT_NEAR(ratings[1]["detail"]["score"].get<float>(), 90.0F / 255.0F, 1e-5F);
  // The middle window starts at column (300 - 32) / 2 = 134.
  EXPECT_NEAR(ratings[1]["detail"]["window"]["x"].get<float>(), 134.0F / 300.0F, 1e-6F);
  // The mix of the flat photograph is 0.5 * 0.4 + 0.5 * 90 / 255, about 0.376.
  EXPECT_NEAR(ratings[1]["score"].get<float>(), 0.5F * 0.4F + 0.5F * 90.0F / 255.0F, 1e-5F);
}

// The default configuration and the committed network, as a user runs them: a strongly blurred
// copy of a photograph is tagged blurry, in either orientation, and the photograph itself is not.
TEST_F(VyrProgram, ReportsTheCausesOfADefectWithTheDefaultConfiguration) {
  const path sharp = images.get() / "sharp.png";
  const path blurry = images.get() / "blurry.png";
  const path blurryPortrait = images.get() / "blurry-portrait.png";
  // The photograph is read once and written again as PNG for the three files, so they differ by
  // the blur and the transposition and not by a second lossy compression.
  const cv::Mat photograph = cv::imread(samplePhotograph("fruits.jpg").string());
  cv::Mat blurred;
  // A kernel size of 0 x 0 makes OpenCV derive the size from the sigma of 5, which is wide enough
  // here for a blur nobody would call slight.
  cv::GaussianBlur(photograph, blurred, cv::Size(0, 0), 5.0);
  cv::Mat portrait;
  // Transposing swaps rows and columns, which turns the picture's orientation without resampling,
  // so the portrait copy is exactly as blurred as the other.
  cv::transpose(blurred, portrait);
  writeImage(sharp, photograph);
  writeImage(blurry, blurred);
  writeImage(blurryPortrait, portrait);
  // No "--config" is given, so the program uses its default configuration. Since the suite points
  // XDG_CONFIG_HOME at a folder of its own, the settings of whoever runs the tests cannot change
  // the result.
  const ProgramRun result =
      run({"rate", "--format", "jsonl", sharp.string(), blurry.string(), blurryPortrait.string()});
  ASSERT_EQ(result.status, 0) << result.errors;
  const auto ratings = jsonLines(result.output);
  ASSERT_EQ(ratings.size(), 3U);
  for (const json& rating : ratings) {
    // The loop makes sure that each of the three ratings has all the causes before single ones are
    // read.
    ASSERT_EQ(rating["causes"].size(), 6U) << rating;
  }
  // The network is a trained one, so exact strengths would make the test brittle. A lead of 0.2
  // over the sharp original is asked for, and the tags below check the side of the threshold.
  EXPECT_GT(ratings[1]["causes"]["blur"].get<float>(),
            ratings[0]["causes"]["blur"].get<float>() + 0.2F);
  // Tags are looked up by name and not by position, because which other tags a real photograph
  // earns is not part of what is being tested.
  const auto hasTag = [](const json& rating, const std::string& name) {
    return std::any_of(rating["tags"].begin(), rating["tags"].end(),
                       [&name](const json& tag) { return tag["name"] == name; });
  };
  EXPECT_FALSE(hasTag(ratings[0], "Blurry")) << ratings[0];
  EXPECT_TRUE(hasTag(ratings[1], "Blurry")) << ratings[1];
  EXPECT_TRUE(hasTag(ratings[2], "Blurry")) << ratings[2];
  EXPECT_GT(ratings[0]["score"].get<float>(), ratings[1]["score"].get<float>());
}

TEST_F(VyrProgram, RatesAPortraitImageWithThePortraitNetwork) {
  const ProgramRun result =
      rate({"--format", "jsonl", plainImage("tall.png", 200, 300, 204).string()});
  ASSERT_EQ(result.status, 0) << result.errors;
  // 204 / 255 is 0.8, halved by the portrait network to 0.4. A score of 0.8 would mean that the
  // landscape network rated the picture.
  EXPECT_NEAR(jsonLines(result.output).at(0)["score"].get<float>(), 0.4F, 1e-5F);
}

// A portrait network of the landscape network's own files is compiled on the first portrait
// image, and rates it as the landscape network's files do, its cause layer read in the same run.
TEST_F(VyrProgram, RatesPortraitImagesWithTheLandscapeFilesTurned) {
  json configuration = *baseConfiguration;
  // Only the file names are copied. The portrait entry keeps its own input of 48 x 64, so the same
  // files have to be loaded for a turned input.
  configuration["networks"][1]["description"] = configuration["networks"][0]["description"];
  configuration["networks"][1]["weights"] = configuration["networks"][0]["weights"];
  configuration["causes"] = {
      {"layer", "score"}, {"tags", {{{"name", "blueness"}, {"threshold", 0.5}, {"tagIndex", 2}}}}};
  const path file = setup->get() / "turned.json";
  writeConfiguration(configuration, file);
  const auto wide = plainImage("wide.png", 300, 200, 102);
  // Blue 204 must now score 0.8: the landscape files do not halve the value as the portrait files
  // do, so 0.4 would mean that the old portrait files were still in use.
  const auto tall = plainImage("tall-blue.png", 200, 300, 204);
  // The tall picture is given twice and two jobs are allowed, so two portrait images may ask for
  // the network at about the same time. Both must get the same answer.
  const ProgramRun result = run({"rate", "--config", file.string(), "--format", "jsonl", "--jobs",
                                 "2", wide.string(), tall.string(), tall.string()});
  ASSERT_EQ(result.status, 0) << result.errors;
  const auto ratings = jsonLines(result.output);
  ASSERT_EQ(ratings.size(), 3U);
  EXPECT_NEAR(ratings[0]["score"].get<float>(), 0.4F, 1e-5F);
  // The two portrait results are checked for the score and for the cause, since both are read from
  // the one run of the turned network.
  for (const std::size_t index : {1U, 2U}) {
    EXPECT_NEAR(ratings[index]["score"].get<float>(), 0.8F, 1e-5F);
    EXPECT_NEAR(ratings[index]["causes"]["blueness"].get<float>(), 0.8F, 1e-5F);
  }
}

// Files that take only the landscape input cannot serve as the portrait network: the run stops at
// start-up, before its first (landscape) image, naming the key and the files. The same files as
// the landscape network beside a portrait network of its own rate.
TEST_F(VyrProgram, RefusesAtStartUpLandscapeFilesThatCannotTakeThePortraitInput) {
  // The network's input is fixed at 64 x 48 and cannot be reshaped, unlike that of the networks
  // written by the set-up.
  const auto fixed = writeFixedInputNetwork(setup->get().string(), "fixed", 64, 48);
  json configuration = *baseConfiguration;
  configuration["networks"][0]["description"] = fixed.description;
  configuration["networks"][0]["weights"] = fixed.weights;
  const path usable = setup->get() / "fixed-landscape.json";
  writeConfiguration(configuration, usable);
  const auto wide = plainImage("wide.png", 90, 60, 1).string();
  // This first run shows that the files themselves are usable. Without it the refusal below could
  // come from a fault in them and not from the portrait input.
  const ProgramRun rated = run({"rate", "--config", usable.string(), wide});
  EXPECT_EQ(rated.status, 0) << rated.errors;

  configuration["networks"][1]["description"] = fixed.description;
  configuration["networks"][1]["weights"] = fixed.weights;
  const path unusable = setup->get() / "fixed-both.json";
  writeConfiguration(configuration, unusable);
  // The picture is a landscape one of 90 x 60, which the landscape network could rate. The refusal
  // therefore shows that the portrait network is checked at the start and not when the first
  // portrait image turns up.
  const ProgramRun refused = run({"rate", "--config", unusable.string(), wide});
  // Status 2 marks a run that was refused as a whole; photographs that fail one by one give status
  // 1. The empty output confirms that not even a table header was printed.
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.output, "");
  // `rfind(text, 0)` looks for the text at position 0 only, so comparing its result with 0 means
  // "starts with". The rest of the message is worded by the inference engine and is left open on
  // purpose. The same idiom is used throughout the tests.
  EXPECT_EQ(refused.errors.rfind("vyr: configuration error: " + unusable.string() +
                                     ": the portrait network \"portrait\" (\"portraitNetwork\"; "
                                     "\"description\" " +
                                     fixed.description + ", \"weights\" " + fixed.weights +
                                     ", \"inputWidth\" 48, \"inputHeight\" 64) cannot take a "
                                     "portrait image: IntelNeuralNetWrapper: ",
                                 0),
            0U)
      << refused.errors;
}

struct FormatCase {
  std::string name;
  std::string fileName;
  // Makes the picture for a given value, the blue channel of a colour image or the level of a grey
  // one. Being a function, it leaves the value to the test, so that all cases share one expected
  // score.
  std::function<cv::Mat(int blue)> image;
  // Passed to cv::imwrite as pairs of a flag and its value; an empty list keeps OpenCV's defaults.
  std::vector<int> writeParameters;
};

// Both bases are needed: VyrProgram brings the networks and the helper methods, WithParamInterface
// the parameter. testing::TestWithParam would bring in testing::Test a second time.
class VyrProgramFormats : public VyrProgram, public testing::WithParamInterface<FormatCase> {};

TEST_P(VyrProgramFormats, RatesEveryReadableLayoutAsItsBlueValue) {
  const path file = images.get() / GetParam().fileName;
  // Written with cv::imwrite directly because the case's parameters have to be passed on. The
  // assertion also separates an OpenCV build that cannot write the format from a program that
  // cannot read it.
  ASSERT_TRUE(cv::imwrite(file.string(), GetParam().image(170), GetParam().writeParameters));
  const ProgramRun result = rate({"--format", "jsonl", file.string()});
  ASSERT_EQ(result.status, 0) << result.errors;
  // Whatever the layout, 170 must come out as 170 / 255, about 0.667. A 16-bit file holds 170 *
  // 257 = 43690, and 43690 / 65535 is the same fraction.
  EXPECT_NEAR(jsonLines(result.output).at(0)["score"].get<float>(), 170.0F / 255.0F, 1e-5F);
}

// Green and red are far from the blue value used, so a reader that swapped the channels would be
// noticed: red would score 250 / 255, about 0.98.
cv::Mat colour(int blue) { return cv::Mat(120, 160, CV_8UC3, cv::Scalar(blue, 10, 250)); }
// A single channel: once the picture is expanded to colour, blue equals the grey level, so the
// same score is expected.
cv::Mat grey(int value) { return cv::Mat(120, 160, CV_8UC1, cv::Scalar(value)); }
cv::Mat colourSixteenBits(int blue) {
  // Multiplying by 257 maps the 8-bit range onto the 16-bit one exactly, as 255 * 257 = 65535.
  // Green and red are 10 and 250 scaled in the same way.
  return cv::Mat(120, 160, CV_16UC3, cv::Scalar(blue * 257, 2570, 64250));
}
// Scaled by 257 like the colour version, so that dropping to 8 bits gives the original level back
// without rounding.
cv::Mat greySixteenBits(int value) { return cv::Mat(120, 160, CV_16UC1, cv::Scalar(value * 257)); }
// Opaque: a transparent pixel is rated as it looks on white.
cv::Mat colourWithAlpha(int blue) {
  return cv::Mat(120, 160, CV_8UC4, cv::Scalar(blue, 10, 250, 255));
}

// A quality above 100 makes OpenCV write WebP without loss, which the tolerance of 1e-5 needs.
// Several cases share the name a.png without clashing, because each test has a folder of its own.
// The last argument takes the test's name from the case, so case names must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Formats, VyrProgramFormats,
    testing::Values(FormatCase{"Png", "a.png", colour, {}},
                    FormatCase{"Tiff", "a.tiff", colour, {}},
                    FormatCase{"LosslessWebp", "a.webp", colour, {cv::IMWRITE_WEBP_QUALITY, 101}},
                    FormatCase{"GreyPng", "a.png", grey, {}},
                    FormatCase{"GreyTiff", "a.tif", grey, {}},
                    FormatCase{"SixteenBitPng", "a.png", colourSixteenBits, {}},
                    FormatCase{"SixteenBitGreyTiff", "a.tif", greySixteenBits, {}},
                    FormatCase{"PngWithAlpha", "a.png", colourWithAlpha, {}}),
    [](const testing::TestParamInfo<FormatCase>& info) { return info.param.name; });

TEST_F(VyrProgram, AppliesTheExifOrientationBeforeChoosingTheNetwork) {
  // Stored wide, shown tall: the portrait network must rate it.
  const path file = images.get() / "turned.jpg";
  // The stored picture is 200 wide and 120 high; orientation 6 asks for a quarter turn when it is
  // shown, which makes it 120 x 200.
  writeJpegWithOrientation(file, cv::Mat(120, 200, CV_8UC3, cv::Scalar(200, 200, 200)), 6);
  const ProgramRun result = rate({"--format", "jsonl", file.string()});
  ASSERT_EQ(result.status, 0) << result.errors;
  // The portrait network gives 0.5 * 200 / 255, about 0.392, and the landscape network would give
  // about 0.784. The tolerance is 0.01 and not 1e-5 because JPEG compression may change the pixels
  // slightly.
  EXPECT_NEAR(jsonLines(result.output).at(0)["score"].get<float>(), 0.5F * 200.0F / 255.0F, 0.01F);
}

TEST_F(VyrProgram, ReportsEachBrokenFileOnceAndRatesTheOthersInOrder) {
  // The damaged files are made from a sample photograph, so the test is skipped and does not fail
  // where the samples are not available.
  VYR_SKIP_WITHOUT_SAMPLE_PHOTOGRAPHS();
  const path good1 = plainImage("1.png", 90, 60, 100);
  const path truncated = images.get() / "cut.jpg";
  writeTruncatedCopy(samplePhotograph("fruits.jpg"), truncated, 0.5);
  const path text = images.get() / "notes.png";
  std::ofstream(text) << "no picture here";
  const path empty = images.get() / "empty.jpg";
  // The braces matter: with parentheses the statement would declare a stream variable named
  // `empty` and create no file.
  std::ofstream{empty};
  // The path is only named and no such file is made, which gives the case of a photograph that
  // does not exist.
  const path missing = images.get() / "missing.webp";
  const path good2 = plainImage("2.png", 90, 60, 200);
  // Corrupt data that passes the layout check: the decoder's own lines must not show.
  std::vector<std::uint8_t> half = readBytes(samplePhotograph("fruits.jpg"));
  // Half of the file followed by FF D9, the JPEG end marker. The file begins and ends like a whole
  // one, and the fault shows once the decoder runs out of picture data.
  half.resize(half.size() / 2);
  half.insert(half.end(), {0xFF, 0xD9});
  const path damaged = images.get() / "half.jpg";
  writeBytes(damaged, half);
  const path cutPng = images.get() / "cut.png";
  // whole.png serves as the source of the cut copy and is not passed to the program, so it does
  // not appear in the rows or the counts.
  writeImage(images.get() / "whole.png", cv::Mat(60, 90, CV_8UC3, cv::Scalar(1, 2, 3)));
  writeTruncatedCopy(images.get() / "whole.png", cutPng, 0.5);

  // A good picture comes first and another last, with the six broken ones between them. This shows
  // that a failure neither stops the run nor shifts the order of the rows.
  const ProgramRun result =
      rate({"--format", "csv", good1.string(), truncated.string(), text.string(), empty.string(),
            missing.string(), damaged.string(), cutPng.string(), good2.string()});

  // Status 1 means that the run went through but some file was not rated.
  EXPECT_EQ(result.status, 1);
  const auto rows = lines(result.output);
  ASSERT_EQ(rows.size(), 3U) << result.output;
  EXPECT_EQ(rows[0], "path,score,faces,eyes closed,tags,detail score,group,pick");
  // 100 / 255 is printed as 0.392 and, in the next row, 200 / 255 as 0.784. The 0 that follows is
  // the number of faces.
  EXPECT_EQ(rows[1].rfind(good1.string() + ",0.392,0,", 0), 0U) << rows[1];
  EXPECT_EQ(rows[2].rfind(good2.string() + ",0.784,0,", 0), 0U) << rows[2];
  // The whole error output is compared, so an additional line printed by a decoder would fail the
  // test. The errors come in the order of the arguments. In the last line the text file is the one
  // "not an image"; the cut JPEG, the empty, the missing, the damaged and the cut PNG files are
  // the five "unreadable".
  EXPECT_EQ(lines(result.errors),
            (std::vector<std::string>{
                "vyr: error: " + truncated.string() + ": is a truncated or damaged JPEG file",
                "vyr: error: " + text.string() +
                    ": is not an image in a format that can be read, or is damaged",
                "vyr: error: " + empty.string() + ": is empty",
                "vyr: error: " + missing.string() + ": does not exist",
                "vyr: error: " + damaged.string() +
                    ": is a damaged JPEG file (Corrupt JPEG data: premature end of data segment)",
                "vyr: error: " + cutPng.string() + ": is a truncated PNG file",
                "vyr: rated 2 photographs; 6 not rated: 1 not an image, 5 unreadable"}));
}

// The CRC-32 of PNG chunks (ISO 3309), bit by bit: fixtures are small.
std::uint32_t pngChecksum(const std::uint8_t* data, std::size_t size) {
  // The register starts with all bits set and is inverted again at the end, so for no data at all
  // the result is 0. In between, each byte is folded into the low end and its bits are shifted out
  // one at a time.
  std::uint32_t crc = 0xFFFFFFFFU;
  for (std::size_t index = 0; index < size; ++index) {
    crc ^= data[index];
    for (int bit = 0; bit < 8; ++bit) {
      // The lowest bit decides: if it is set, the shifted value is combined with the polynomial,
      // otherwise it is only shifted. The constant is the polynomial in reversed bit order, which
      // is why the shift goes to the right.
      crc = (crc & 1U) != 0 ? (crc >> 1U) ^ 0xEDB88320U : crc >> 1U;
    }
  }
  return crc ^ 0xFFFFFFFFU;
}

// A PNG file whose compressed pixels are garbage under a right checksum: only the decoder
// finds the fault.
std::vector<std::uint8_t> pngWithGarbledPixels(std::vector<std::uint8_t> png) {
  // The picture must contain an IDAT chunk, which a PNG written by OpenCV does. Only the first one
  // is garbled, and that is enough to make the decoder fail.
  const std::string type = "IDAT";
  const auto found = std::search(png.begin(), png.end(), type.begin(), type.end());
  const std::size_t position = static_cast<std::size_t>(found - png.begin());
  // `position` is where the chunk's type starts, and PNG stores the length of the data in the four
  // bytes before it, highest byte first. Bytes 0, 0, 1, 2 would mean 256 + 2 = 258. The length
  // does not include the type or the checksum.
  const std::size_t length = (std::size_t{png[position - 4]} << 24U) |
                             (std::size_t{png[position - 3]} << 16U) |
                             (std::size_t{png[position - 2]} << 8U) | png[position - 1];
  // The zlib header (2 bytes) and its checksum (4) stay.
  for (std::size_t index = position + 4 + 2; index + 4 < position + 4 + length; ++index) {
    // Combining with any value other than 0 changes every byte it touches, so no byte of the
    // compressed pixels keeps its value.
    png[index] ^= 0x5A;
  }
  // A chunk's checksum covers its type and its data but not its length, hence the start at
  // `position` and the size of 4 + length.
  const std::uint32_t crc = pngChecksum(png.data() + position, 4 + length);
  for (int byte = 0; byte < 4; ++byte) {
    // The checksum follows the data and is stored highest byte first: the shifts are 24, 16, 8 and
    // 0 bits.
    png[position + 4 + length + static_cast<std::size_t>(byte)] =
        static_cast<std::uint8_t>(crc >> (24U - 8U * static_cast<unsigned>(byte)));
  }
  return png;
}

// A little-endian TIFF file of 64 x 48 grey pixels whose one strip lies beyond its end.
std::vector<std::uint8_t> tiffWithAStripBeyondItsEnd() {
  // The number after the 42 is the offset of the directory. It is 8, so the directory follows the
  // header directly, and the entries can simply be appended.
  std::vector<std::uint8_t> tiff = {'I', 'I', 42, 0, 8, 0, 0, 0};
  // Each row is one directory entry: tag, type, count and value. The rows are in ascending order
  // of the tag, as TIFF requires. The 100000 is the place where the strip should start, while the
  // finished file is 722 bytes long.
  const std::vector<std::array<std::uint32_t, 4>> entries = {
      {256, 3, 1, 64},     {257, 3, 1, 48}, {258, 3, 1, 8},  {259, 3, 1, 5},  {262, 3, 1, 1},
      {273, 4, 1, 100000}, {277, 3, 1, 1},  {278, 3, 1, 48}, {279, 4, 1, 500}};
  // Appends the lowest byte first, as the header announces. add(100000, 4) writes A0 86 01 00.
  // Values that fit in two bytes may be written with four as well, since in this byte order they
  // still start the field.
  const auto add = [&tiff](std::uint32_t value, int bytes) {
    for (int byte = 0; byte < bytes; ++byte) {
      tiff.push_back(static_cast<std::uint8_t>(value >> (8U * static_cast<unsigned>(byte))));
    }
  };
  // The directory begins with the number of its entries in two bytes, 9 here, taken from the list
  // so that the two cannot drift apart.
  add(static_cast<std::uint32_t>(entries.size()), 2);
  for (const auto& [tag, kind, count, value] : entries) {
    add(tag, 2);
    add(kind, 2);
    add(count, 4);
    add(value, 4);
  }
  // An offset of 0 for the next directory says that there is none.
  add(0, 4);
  // Header, count, nine entries of 12 bytes and the closing offset make 8 + 2 + 108 + 4 = 122
  // bytes; the filler brings them to 722. The filler gives the file some body, so it is not simply
  // cut off after its directory.
  tiff.resize(tiff.size() + 600, 0x55);
  return tiff;
}

// What libpng and OpenCV print of a file they cannot read is part of the file's one error line,
// never lines of their own beside it.
TEST_F(VyrProgram, ReportsWhatADecoderLibraryPrintsInTheFilesOneErrorLine) {
  writeImage(images.get() / "whole.png", cv::Mat(60, 90, CV_8UC3, cv::Scalar(1, 2, 3)));
  const path png = images.get() / "garbled.png";
  writeBytes(png, pngWithGarbledPixels(readBytes(images.get() / "whole.png")));
  const path tiff = images.get() / "strip.tif";
  writeBytes(tiff, tiffWithAStripBeyondItsEnd());

  // With two jobs the files may be decoded at the same time, so what each library prints has to
  // end up in the line of the right file.
  const ProgramRun result = rate({"--jobs", "2", png.string(), tiff.string()});

  EXPECT_EQ(result.status, 1);
  const std::vector<std::string> errors = lines(result.errors);
  // Each file's error line, and the line that accounts for both.
  ASSERT_EQ(errors.size(), 3U) << result.errors;
  EXPECT_EQ(errors[2], "vyr: rated 0 photographs; 2 not rated: 2 unreadable");
  // Each row pairs an actual error line with how it must start and a piece of text it must hold.
  // The wording inside the parentheses comes from the libraries and differs between their
  // versions, so it is not compared in full.
  const struct {
    std::string line;
    std::string start;
    std::string holds;
  } expected[] = {
      {errors[0],
       "vyr: error: " + png.string() + ": is damaged or cannot be read (libpng error: ", ""},
      {errors[1], "vyr: error: " + tiff.string() + ": is damaged or cannot be read (", "TIFF"},
  };
  for (const auto& example : expected) {
    EXPECT_EQ(example.line.rfind(example.start, 0), 0U) << example.line;
    // The closing parenthesis ends the quoted message. A line that stops earlier would mean that
    // the library's text was broken off or spilled over into a line of its own.
    EXPECT_EQ(example.line.back(), ')') << example.line;
    EXPECT_NE(example.line.find(example.holds), std::string::npos) << example.line;
  }
}

TEST_F(VyrProgram, ReportsALinkLoopInAFolderAndRatesTheOtherFiles) {
  plainImage("a.png", 90, 60, 100);
  // The target is a relative name, resolved from the folder of the link, so the link points at
  // itself. It sorts between a.png and z.png, which shows that the walk goes on behind it.
  std::filesystem::create_symlink("loop.jpg", images.get() / "loop.jpg");
  plainImage("z.png", 90, 60, 200);
  const ProgramRun result = rate({"--format", "csv", images.string()});
  EXPECT_EQ(result.status, 1);
  // The header and the two pictures that can be read.
  EXPECT_EQ(lines(result.output).size(), 3U) << result.output;
  EXPECT_EQ(lines(result.errors),
            (std::vector<std::string>{"vyr: error: " + (images.get() / "loop.jpg").string() +
                                          ": cannot be read: Too many levels of symbolic links",
                                      "vyr: rated 2 photographs; 1 not rated: 1 unreadable"}));
}

struct NonsenseOutputCase {
  std::string name;
  // For an input of 255, a scale of 5 / 255 makes the network answer 5. NaN and infinity pass
  // through the multiplication unchanged.
  float scale;  // times the mean blue value of the input, all 255 here
  // The number as the message prints it: "5" and not "5.0", and "nan" or "inf" for the values that
  // are not finite.
  std::string answer;
};

class VyrProgramNonsenseOutput : public VyrProgram,
                                 public testing::WithParamInterface<NonsenseOutputCase> {};

// The tagger passes the network's raw value on; a rating outside 0 to 1 is the host's error.
TEST_P(VyrProgramNonsenseOutput, ReportsTheValueAsAnErrorOfThatImage) {
  const NonsenseOutputCase& c = GetParam();
  // The case's name is part of the file names, because all cases of the suite write into the same
  // folder. A shared name could let one case meet the network of another.
  const auto files =
      writeChannelMeanNetwork(setup->get().string(), "nonsense-" + c.name, 64, 48, 0, c.scale);
  json configuration = *baseConfiguration;
  // Only the file name is stored, without its folder. The program has to resolve it from the
  // folder of the configuration, so this also checks that relative names work.
  configuration["networks"][0]["description"] = path(files.description).filename().string();
  configuration["networks"][0]["weights"] = path(files.weights).filename().string();
  const path file = setup->get() / ("nonsense-" + c.name + ".json");
  writeConfiguration(configuration, file);
  const path image = plainImage("a.png", 90, 60, 255);
  const ProgramRun result = run({"rate", "--config", file.string(), image.string()});
  EXPECT_EQ(result.status, 1);
  // The table's header is still printed, with no row below it: a value out of range must not
  // appear as a rating.
  EXPECT_EQ(lines(result.output).size(), 1U) << result.output;
  const std::string error = "the network answered " + c.answer + ", not a rating from 0 to 1";
  // The reason appears twice, in the error line of the picture and in the summary, where
  // photographs are counted by their reason.
  EXPECT_EQ(result.errors, "vyr: error: " + image.string() + ": " + error +
                               "\nvyr: rated 0 photographs; 1 not rated: 1 " + error + "\n");
}

// NaN needs a case of its own: every ordering comparison with it is false, so a check written as
// "below 0 or above 1" would let it through.
INSTANTIATE_TEST_SUITE_P(
    Outputs, VyrProgramNonsenseOutput,
    testing::Values(NonsenseOutputCase{"AboveOne", 5.0F / 255.0F, "5"},
                    NonsenseOutputCase{"Negative", -3.0F / 255.0F, "-3"},
                    NonsenseOutputCase{"Large", 48.0F / 255.0F, "48"},
                    NonsenseOutputCase{"NotANumber", std::numeric_limits<float>::quiet_NaN(),
                                       "nan"},
                    NonsenseOutputCase{"Infinite", std::numeric_limits<float>::infinity(), "inf"}),
    [](const testing::TestParamInfo<NonsenseOutputCase>& info) { return info.param.name; });

// A cause strength outside 0 to 1 is the error of its photograph alone: never printed, never
// stored, and the other photographs of the run are printed and stored.
TEST_F(VyrProgram, ReportsACauseStrengthOutsideItsRangeAsAnErrorOfThatImage) {
  const struct {
    const char* name;
    float scale;  // times the mean blue value of the input
    const char* answer;
  } cases[] = {{"above-one", 2.0F / 255.0F, "2"},
               {"negative", -1.0F / 255.0F, "-1"},
               {"not-a-number", std::numeric_limits<float>::quiet_NaN(), "nan"}};
  for (const auto& example : cases) {
    json configuration = *baseConfiguration;
    const std::string name = std::string("causes-") + example.name;
    // The first entry of the configuration is the landscape network and the second the portrait
    // one, so the sizes are swapped for the second. Both get the layer "causes", because the
    // configuration reads that layer from either network.
    for (int index = 0; index < 2; ++index) {
      const bool landscape = index == 0;
      // The score keeps its normal scale while the cause gets the faulty one. The rating of the
      // white-blue picture is then a valid 1, and the cause alone is at fault.
      const auto files = writeScoreAndCauseNetwork(
          setup->get().string(), name + (landscape ? "-l" : "-p"), landscape ? 64 : 48,
          landscape ? 48 : 64, LANDSCAPE_SCALE, example.scale);
      configuration["networks"][index]["description"] = path(files.description).filename();
      configuration["networks"][index]["weights"] = path(files.weights).filename();
    }
    configuration["causes"] = {{"layer", "causes"},
                               {"tags", {{{"name", "blur"}, {"threshold", 0.5}, {"tagIndex", 2}}}}};
    const path file = setup->get() / (name + ".json");
    writeConfiguration(configuration, file);
    const path bad = plainImage("bad.png", 90, 60, 255);
    // The value is chosen so that the cause is in range: 100 with a scale of 2 / 255 gives about
    // 0.784. A negative scale needs blue 0, since any other value would give a negative strength.
    // With NaN no value helps, as NaN times 0 is still NaN.
    const path fine = plainImage("fine.png", 90, 60, example.scale > 0.0F ? 100 : 0);
    const path database = images.get() / (name + ".db");
    // Groups belong to a run, not to a rating, so the run that is compared with the store
    // makes none.
    const ProgramRun result =
        run({"rate", "--config", file.string(), "--format", "jsonl", "--no-grouping", "--db",
             database.string(), bad.string(), fine.string()});
    EXPECT_EQ(result.status, 1) << example.name;
    const std::string reason = "the network answered " + std::string(example.answer) +
                               " for the cause \"blur\", not a strength from 0 to 1";
    const std::string error = "vyr: error: " + bad.string() + ": " + reason + "\n";
    // The store is read back with a separate run of the program, so what is compared is what was
    // really written to the file.
    const ProgramRun stored = run({"query", "--db", database.string(), "--format", "jsonl"});
    ASSERT_EQ(stored.status, 0) << stored.errors;
    // Here both photographs fail, so there is no rating to compare. The first error line is
    // checked, and then that nothing was rated or stored, before the case ends.
    if (std::isnan(example.scale)) {  // NaN for every photograph
      EXPECT_EQ(result.errors.substr(0, error.size()), error);
      EXPECT_TRUE(ratingLines(result.output).empty()) << example.name;
      EXPECT_EQ(stored.output, "") << example.name;
      continue;
    }
    EXPECT_EQ(result.errors, error + "vyr: rated 1 photograph; 1 not rated: 1 " + reason + "\n");
    // `ratingLines` drops the line about the picture that was not rated, which the store does not
    // hold. What is left must equal the output of the query.
    const auto printed = ratingLines(result.output);
    ASSERT_EQ(printed.size(), 1U) << example.name;
    EXPECT_EQ(printed[0]["path"], fine.string());
    EXPECT_EQ(jsonLines(stored.output), printed) << example.name;
  }
}

TEST_F(VyrProgram, RefusesAnImageTooNarrowToRateNamingItsAspectRatio) {
  const path sliver = plainImage("sliver.png", 1, 20000, 100);
  const path wide = plainImage("wide.png", 1700, 100, 100);
  // 256 / 16 is exactly 16, the largest ratio still accepted. Together with the 17:1 picture this
  // fixes on which side of the comparison the limit lies, and the portrait and landscape pictures
  // cover both directions.
  const path limit = plainImage("limit.png", 16, 256, 100);
  const ProgramRun result =
      rate({"--format", "csv", sliver.string(), wide.string(), limit.string()});
  EXPECT_EQ(result.status, 1);
  // The header and the picture at the limit.
  EXPECT_EQ(lines(result.output).size(), 2U) << result.output;
  EXPECT_EQ(lines(result.errors),
            (std::vector<std::string>{
                "vyr: error: " + sliver.string() +
                    ": has an aspect ratio of 20000.0:1 (1 x 20000), beyond the 16:1 that can be "
                    "rated",
                "vyr: error: " + wide.string() +
                    ": has an aspect ratio of 17.0:1 (1700 x 100), beyond the 16:1 that can be "
                    "rated",
                // The size in parentheses is the detail the summary leaves out.
                "vyr: rated 1 photograph; 2 not rated: 1 has an aspect ratio of 17.0:1, 1 has an "
                "aspect ratio of 20000.0:1"}));
}

TEST_F(VyrProgram, EscapesALineBreakInAFileNameSoThatNoErrorLineCanBeForged) {
  // A line break is allowed in a Linux file name. Printed as it is, the second half of this name
  // would look like an error line about a file y.jpg that does not exist.
  const path forged = images.get() / "x.jpg\nvyr: error: y.jpg";
  std::ofstream(forged) << "no picture here";
  const ProgramRun result = rate({forged.string()});
  EXPECT_EQ(result.status, 1);
  // The name is printed with a backslash and an n in place of the break, so the error stays on one
  // line, and the summary is the second.
  EXPECT_EQ(lines(result.errors),
            (std::vector<std::string>{"vyr: error: " + images.get().string() +
                                          "/x.jpg\\nvyr: error: y.jpg: is not an image in a "
                                          "format that can be read, or is damaged",
                                      "vyr: rated 0 photographs; 1 not rated: 1 not an image"}));
}

// The engine's plug-in description file is written to the temporary directory; a TMPDIR that
// names no folder once stopped the whole run with exit 2.
TEST_F(VyrProgram, FallsBackToTmpWhenTmpdirNamesNoWritableFolder) {
  const path image = plainImage("a.png", 90, 60, 100);
  const std::string missing = (images.get() / "gone").string();
  // TMPDIR is set for the child alone, so the temporary folders of the test itself are made where
  // they always are.
  const ProgramRun result = rate({"--format", "csv", image.string()}, {{"TMPDIR", missing}});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(lines(result.output).size(), 2U) << result.output;
  // The fallback is a warning and leaves the status at 0, and the whole error text is compared, so
  // nothing else may be reported.
  EXPECT_EQ(result.errors, "vyr: warning: TMPDIR=" + missing +
                               " is not a folder this user can write; /tmp is used instead\n");
}

// One plug-in description file was once left in the temporary directory per run.
TEST_F(VyrProgram, LeavesNothingInTheTemporaryDirectory) {
  const TemporaryFolder temporary;
  // The picture is in the test's own folder and not in the one TMPDIR names, so whatever is found
  // there after the run was left by the program.
  const ProgramRun result =
      rate({plainImage("a.png", 90, 60, 100).string()}, {{"TMPDIR", temporary.string()}});
  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_TRUE(std::filesystem::is_empty(temporary.get()));
}

TEST_F(VyrProgram, NeverChangesTheOriginals) {
  VYR_SKIP_WITHOUT_SAMPLE_PHOTOGRAPHS();
  const path photograph = images.get() / "baboon.jpg";
  // A copy is rated and not the sample itself, so that a fault in the program could not damage the
  // sample that other tests use.
  std::filesystem::copy_file(samplePhotograph("baboon.jpg"), photograph);
  const auto bytes = readBytes(photograph);
  // The time of the last change is kept as well as the bytes, because rewriting a file with the
  // same contents would leave the bytes equal.
  const auto modified = std::filesystem::last_write_time(photograph);
  ASSERT_EQ(rate({photograph.string()}).status, 0);
  EXPECT_EQ(readBytes(photograph), bytes);
  EXPECT_EQ(std::filesystem::last_write_time(photograph), modified);
  // The folder must still hold one entry, so the run may not leave a sidecar or any other file
  // beside the photograph unless asked to.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(images.get()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(VyrProgram, RatesAFolderRecursivelyAndTheSameWithOneOrManyJobs) {
  for (int number = 0; number < 24; ++number) {
    // Every third picture goes to the folder "a", the other sixteen into "b/c", two levels down,
    // so the walk has to descend.
    const path folder = images.get() / (number % 3 == 0 ? "a" : "b/c");
    std::filesystem::create_directories(folder);
    // Numbers from 10 to 33 have two digits each, so the order by name is also the order by
    // number. Blue rises by 10 from one picture to the next, which gives each its own score, and a
    // swapped pair of rows would show. From number 21 on, the height exceeds the width of 60, so
    // the portrait network has a share too.
    writeImage(folder / ("img" + std::to_string(number + 10) + ".png"),
               cv::Mat(40 + number, 60, CV_8UC3, cv::Scalar(number * 10, 0, 0)));
  }
  std::ofstream(images.get() / "b/readme.txt") << "skipped";
  const ProgramRun one = rate({"--format", "jsonl", "--jobs", "1", images.string()});
  const ProgramRun many = rate({"--format", "jsonl", "--jobs", "7", images.string()});
  ASSERT_EQ(one.status, 0) << one.errors;
  ASSERT_EQ(many.status, 0) << many.errors;
  // The outputs must be equal byte for byte: seven jobs may finish in any order, but the rows must
  // be printed in the order of the walk.
  EXPECT_EQ(many.output, one.output);
  EXPECT_EQ(one.errors, "vyr: rated 24 photographs; skipped: 1 not an image\n");
  auto ratings = jsonLines(one.output);
  // The 24 ratings and the line about the text file. A skipped file is no failure, hence the
  // status 0 above.
  ASSERT_EQ(ratings.size(), 25U);
  // What the walk skipped comes first, with its reason.
  EXPECT_EQ(ratings.front(), (json{{"path", (images.get() / "b/readme.txt").string()},
                                   {"notRated", "not an image"}}));
  ratings.erase(ratings.begin());
  // Number 0 is a multiple of 3 and so the first picture in "a"; number 23 is not, which makes
  // img33.png the last one in "b/c".
  EXPECT_EQ(ratings.front()["path"], (images.get() / "a/img10.png").string());
  EXPECT_EQ(ratings.back()["path"], (images.get() / "b/c/img33.png").string());
}

TEST_F(VyrProgram, ReportsTheFacesOfAPortraitPhotographWithTheirEyes) {
  VYR_SKIP_WITHOUT_SAMPLE_PHOTOGRAPHS();
  const ProgramRun result = rate({"--format", "jsonl", samplePhotograph("messi5.jpg").string(),
                                  samplePhotograph("fruits.jpg").string()});
  ASSERT_EQ(result.status, 0) << result.errors;
  const auto ratings = jsonLines(result.output);
  ASSERT_EQ(ratings.size(), 2U);
  ASSERT_EQ(ratings[0]["faces"].size(), 1U);
  // The box is given in fractions of the photograph's width and height, so the marked position
  // holds whatever the size of the picture. Its middle is compared, not its edges, because
  // detectors differ in how tightly they frame a face.
  const json& face = ratings[0]["faces"][0];
  // The face marked by hand: x 0.41 to 0.47, y 0.28 to 0.37.
  EXPECT_NEAR(face["box"]["x"].get<double>() + face["box"]["width"].get<double>() / 2, 0.44, 0.02);
  EXPECT_NEAR(face["box"]["y"].get<double>() + face["box"]["height"].get<double>() / 2, 0.32, 0.02);
  EXPECT_GT(face["confidence"].get<double>(), 0.6);
  EXPECT_EQ(face["eyes"], "open");
  EXPECT_EQ(ratings[1]["faces"], json::array());
}

TEST_F(VyrProgram, KeepsTheCompiledNetworksInTheUsersCacheUnlessToldNotTo) {
  const TemporaryFolder cache;
  const path image = plainImage("a.png", 90, 60, 100);
  // Set in the test process, so every run below inherits it. The suite's own value is put back
  // further down, because later tests rely on the shared cache.
  setenv("XDG_CACHE_HOME", cache.get().c_str(), 1);
  // This run has to come first, while the cache folder is still empty; otherwise the check that
  // nothing was created could not tell who had created it.
  const ProgramRun uncached = rate({"--no-model-cache", "--format", "csv", image.string()});
  EXPECT_FALSE(std::filesystem::exists(cache.get() / "vyr"));
  const ProgramRun first = rate({"--format", "csv", image.string()});
  const path folder = cache.get() / "vyr/compiled-networks";
  EXPECT_FALSE(std::filesystem::is_empty(folder));
  // The third run finds the networks compiled by the second and must rate exactly as they did.
  const ProgramRun second = rate({"--format", "csv", image.string()});
  // A cache folder that cannot be made does not stop the program.
  std::ofstream(cache.get() / "file") << "in the way";
  // The variable now names a regular file, so no folder can be created below it.
  setenv("XDG_CACHE_HOME", (cache.get() / "file").c_str(), 1);
  const ProgramRun blocked = rate({"--format", "csv", image.string()});
  setenv("XDG_CACHE_HOME", (setup->get() / "cache").c_str(), 1);
  // All four runs are compared with the one without a cache: a cache may change how long a run
  // takes but not what it prints.
  for (const ProgramRun* run : {&uncached, &first, &second, &blocked}) {
    EXPECT_EQ(run->status, 0) << run->errors;
    EXPECT_EQ(run->output, uncached.output);
  }
}

// With a threshold above the open eyes of messi5.jpg (about 0.3), they count as closed: the
// image gets the closed-eyes tag, scored by how far the more open eye lies below the threshold.
TEST_F(VyrProgram, TagsAFaceWhoseEyesAreBothBelowTheThresholdAsEyesClosed) {
  VYR_SKIP_WITHOUT_SAMPLE_PHOTOGRAPHS();
  json configuration = *baseConfiguration;
  // Only the threshold differs between the two configurations, so the two runs see the same eyes
  // and judge them differently.
  configuration["eyesClosed"]["threshold"] = 0.9;
  const path file = setup->get() / "wide-awake.json";
  writeConfiguration(configuration, file);
  const std::string photograph = samplePhotograph("messi5.jpg").string();
  const ProgramRun strict =
      run({"rate", "--config", file.string(), "--format", "jsonl", photograph});
  const ProgramRun usual = rate({"--format", "jsonl", photograph});
  ASSERT_EQ(strict.status, 0) << strict.errors;
  ASSERT_EQ(usual.status, 0) << usual.errors;
  const json closed = jsonLines(strict.output).at(0);
  const json open = jsonLines(usual.output).at(0);
  ASSERT_EQ(closed["faces"].size(), 1U);
  EXPECT_EQ(closed["faces"][0]["eyes"], "closed");
  EXPECT_EQ(open["faces"][0]["eyes"], "open");
  const json& openness = closed["faces"][0]["eyeOpenness"];
  // A face counts as closed when both eyes are below the threshold, so the more open one decides.
  // With an opening of 0.3 the tag would score (0.9 - 0.3) / 0.9, about 0.667.
  const double opener = std::max(openness["right"].get<double>(), openness["left"].get<double>());
  // The tag of the closed eyes is added after the quality tags, so it is the last one.
  const json& last = closed["tags"].back();
  EXPECT_EQ(last["name"], "eyes closed");
  EXPECT_NEAR(last["score"].get<double>(), (0.9 - opener) / 0.9, 1e-5);
  for (const json& tag : open["tags"]) {
    EXPECT_NE(tag["name"], "eyes closed");
  }
  // The eyes add a tag but do not touch the rating. Both numbers come from the same computation,
  // so they are compared exactly.
  EXPECT_EQ(closed["score"], open["score"]);
}

TEST_F(VyrProgram, FindsFacesWithTheHaarCascadeWhenConfiguredTo) {
  VYR_SKIP_WITHOUT_SAMPLE_PHOTOGRAPHS();
  json configuration = *baseConfiguration;
  configuration["faceDetector"] = "haar";
  // The cascade file is needed with this detector in place of the face networks that the base
  // configuration names.
  configuration["faceCascade"] = CASCADE;
  const path file = setup->get() / "haar.json";
  writeConfiguration(configuration, file);
  const ProgramRun result = run({"rate", "--config", file.string(), "--format", "jsonl",
                                 samplePhotograph("messi5.jpg").string()});
  ASSERT_EQ(result.status, 0) << result.errors;
  const json rating = jsonLines(result.output).at(0);
  // At least one face is asked for and not exactly one, because a cascade may also report regions
  // that are not faces.
  ASSERT_GE(rating["faces"].size(), 1U);
  // The cascade finds no eyes.
  EXPECT_FALSE(rating["faces"][0].contains("eyes"));
}

// OpenCV's codec and object detection libraries bring in about a hundred libraries of their
// own; a run that needs neither leaves them unloaded. The dynamic loader reports each file it
// loads.
TEST_F(VyrProgram, LoadsOpenCvsCodecsAndCascadeOnlyForTheRunsThatUseThem) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitized program loads these libraries at start-up";
#endif
  const path jpeg = images.get() / "plain.jpg";
  // The picture is a JPEG file on purpose: the program reads this format without OpenCV's codec
  // library, while PNG needs it, as the second run shows.
  writeImage(jpeg, cv::Mat(200, 300, CV_8UC3, cv::Scalar(120, 90, 40)));
  // The loader writes its trace to the standard error, so it arrives in `errors`. The name is
  // matched from its beginning and without an ending, so the version of the library does not
  // matter.
  const auto loads = [](const ProgramRun& result, const std::string& library) {
    return result.errors.find("file=" + library) != std::string::npos;
  };
  const std::vector<std::pair<std::string, std::string>> traced = {{"LD_DEBUG", "files"}};
  const ProgramRun jpegOnly = rate({"--format", "jsonl", jpeg.string()}, traced);
  ASSERT_EQ(jpegOnly.status, 0) << jpegOnly.errors;
  // Checks the method itself. If the trace were missing or had another form, the two checks that a
  // library was not loaded would pass without meaning anything.
  ASSERT_TRUE(loads(jpegOnly, "libopenvino")) << "the trace is not the loader's";
  EXPECT_FALSE(loads(jpegOnly, "libopencv_imgcodecs"));
  EXPECT_FALSE(loads(jpegOnly, "libopencv_objdetect"));

  // The same JPEG with one PNG file added, so the codec library can only be due to the PNG.
  const ProgramRun withPng =
      rate({"--format", "jsonl", jpeg.string(), plainImage("plain.png", 300, 200, 120).string()},
           traced);
  ASSERT_EQ(withPng.status, 0) << withPng.errors;
  EXPECT_EQ(jsonLines(withPng.output).size(), 2U);
  EXPECT_TRUE(loads(withPng, "libopencv_imgcodecs"));
  EXPECT_FALSE(loads(withPng, "libopencv_objdetect"));

  json configuration = *baseConfiguration;
  configuration["faceDetector"] = "haar";
  configuration["faceCascade"] = CASCADE;
  const path file = setup->get() / "haar-traced.json";
  writeConfiguration(configuration, file);
  const ProgramRun haar =
      run({"rate", "--config", file.string(), "--format", "jsonl", jpeg.string()}, traced);
  ASSERT_EQ(haar.status, 0) << haar.errors;
  // The third run differs from the first in its detector alone. It must load the object detection
  // library and still do without the codecs, since its picture is a JPEG.
  EXPECT_TRUE(loads(haar, "libopencv_objdetect"));
  EXPECT_FALSE(loads(haar, "libopencv_imgcodecs"));
}

// Without faces searched for, a photograph without faces rates the same and one with faces
// reports none; the last is the plain image of the networks' own shape, of which no window is
// cut.
TEST_F(VyrProgram, RatesPhotographsWithoutFacesTheSameWithoutSearchingForFaces) {
  VYR_SKIP_WITHOUT_SAMPLE_PHOTOGRAPHS();
  // The order matters below: index 0 is the photograph with a face, and the loop compares scores
  // from index 1 on.
  const std::vector<std::string> files = {samplePhotograph("messi5.jpg").string(),
                                          samplePhotograph("baboon.jpg").string(),
                                          plainImage("cut.png", 300, 100, 60).string(),
                                          plainImage("exact.png", 64, 48, 90).string()};
  std::vector<std::string> with = {"--format", "jsonl"};
  with.insert(with.end(), files.begin(), files.end());
  std::vector<std::string> without = with;
  without.insert(without.begin(), "--no-faces");
  const ProgramRun reported = rate(with);
  const ProgramRun unreported = rate(without);
  ASSERT_EQ(reported.status, 0) << reported.errors;
  ASSERT_EQ(unreported.status, 0) << unreported.errors;
  const auto full = jsonLines(reported.output);
  const auto bare = jsonLines(unreported.output);
  ASSERT_EQ(bare.size(), files.size());
  // If no face were found in the first photograph, the test would no longer show that a face is
  // left out of the report.
  ASSERT_FALSE(full[0]["faces"].empty()) << full[0];
  for (std::size_t index = 0; index < files.size(); ++index) {
    EXPECT_FALSE(bare[index].contains("faces")) << files[index];
    // The score of the first photograph may differ, since a face can move the part of the picture
    // the network sees. Without faces the middle is used in both runs, so the scores must be equal
    // to the last digit.
    if (index > 0) {
      ASSERT_TRUE(full[index]["faces"].empty()) << full[index];
      EXPECT_EQ(bare[index]["score"], full[index]["score"]) << files[index];
    }
  }
  // The same columns: a spreadsheet built on one run reads the next.
  const ProgramRun csv = rate({"--format", "csv", files.back()});
  const ProgramRun bareCsv = rate({"--no-faces", "--format", "csv", files.back()});
  EXPECT_EQ(lines(bareCsv.output).at(0), lines(csv.output).at(0));
  EXPECT_EQ(lines(bareCsv.output).at(0),
            "path,score,faces,eyes closed,tags,detail score,group,pick");
  // Without grouping the group and pick columns stay, empty.
  const ProgramRun ungrouped =
      rate({"--no-faces", "--no-grouping", "--format", "csv", files.back()});
  EXPECT_EQ(lines(ungrouped.output).at(0), lines(csv.output).at(0));
}

// Camera-size JPEG files are decoded reduced; the rating must be the one of the whole picture.
TEST_F(VyrProgram, RatesALargeJpegAsTheSamePictureDecodedWhole) {
  VYR_SKIP_WITHOUT_SAMPLE_PHOTOGRAPHS();
  cv::Mat large;
  // The sample is enlarged to 3600 x 2400 to get a file of camera size without storing one among
  // the fixtures.
  cv::resize(cv::imread(samplePhotograph("messi5.jpg").string()), large, cv::Size(3600, 2400), 0.0,
             0.0, cv::INTER_CUBIC);
  const path jpeg = images.get() / "large.jpg";
  writeImage(jpeg, large);
  const path png = images.get() / "large.png";
  // The PNG file is made from the decoded JPEG and not from `large`, so both files hold the same
  // pixels. Any difference in the rating then comes from the reduced decoding and not from the
  // compression.
  writeImage(png, cv::imread(jpeg.string()));
  const ProgramRun result = rate({"--format", "jsonl", jpeg.string(), png.string()});
  ASSERT_EQ(result.status, 0) << result.errors;
  const auto ratings = jsonLines(result.output);
  ASSERT_EQ(ratings.size(), 2U);
  // Decoding at a reduced size does not give exactly the pixels of shrinking the whole picture, so
  // a small difference is allowed.
  EXPECT_NEAR(ratings[0]["score"].get<double>(), ratings[1]["score"].get<double>(), 0.004);
  ASSERT_EQ(ratings[0]["faces"].size(), 1U);
  ASSERT_EQ(ratings[1]["faces"].size(), 1U);
  EXPECT_NEAR(ratings[0]["faces"][0]["box"]["x"].get<double>(),
              ratings[1]["faces"][0]["box"]["x"].get<double>(), 0.01);
}

TEST_F(VyrProgram, PrintsAnAlignedTableByDefault) {
  const path first = plainImage("a.png", 90, 60, 51);
  const path second = plainImage("a much longer name.png", 90, 60, 153);
  const ProgramRun result = rate({first.string(), second.string()});
  ASSERT_EQ(result.status, 0) << result.errors;
  const auto rows = lines(result.output);
  ASSERT_EQ(rows.size(), 3U);
  // The path column is as wide as the longest path, here the second, plus two spaces. The shorter
  // path has to be padded to the same width, which the next checks read off at this column.
  const std::size_t scoreColumn = second.string().size() + 2;
  // "path" has 4 characters, so scoreColumn - 4 spaces follow it before "score" begins.
  EXPECT_EQ(rows[0].substr(0, scoreColumn + 5),
            std::string("path") + std::string(scoreColumn - 4, ' ') + "score");
  EXPECT_EQ(rows[1].substr(scoreColumn, 5), "0.200");
  EXPECT_EQ(rows[2].substr(scoreColumn, 5), "0.600");
  // The low quality tag scores (0.3 - 0.2) / 0.3, printed as 0.333 with three decimals.
  EXPECT_NE(rows[1].find("quality 0.200, technical 0.333, low quality 0.333"), std::string::npos)
      << rows[1];
}

TEST_F(VyrProgram, SaysSoAndExitsWithAStatusOfItsOwnForAFolderWithoutImages) {
  std::ofstream(images.get() / "notes.txt") << "no picture";
  const ProgramRun result = rate({"--format", "csv", images.string()});
  // Status 3 lets a script tell "there was nothing to rate" from photographs that failed (1) and
  // from a refused run (2). The header is printed all the same, so the output remains a valid CSV
  // file.
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.output, "path,score,faces,eyes closed,tags,detail score,group,pick\n");
  EXPECT_EQ(result.errors, "vyr: no image files found; skipped: 1 not an image\n");
}

// Off a terminal, standard error holds the errors and the line that accounts for the files not
// rated, and --verbose adds notes and the run's pace; --quiet keeps the errors alone; the rows
// are the same whatever is said around them.
TEST_F(VyrProgram, TalksOnStandardErrorAsMuchAsAsked) {
  const path good = plainImage("good.png", 90, 60, 51);
  const path empty = images.get() / "empty.png";
  // An empty file gives the one failure that makes the program write an error line and an
  // accounting line.
  writeText(empty, "");
  const std::string errorLine = "vyr: error: " + empty.string() + ": is empty";
  const std::string accounting = "vyr: rated 1 photograph; 1 not rated: 1 unreadable";
  // Runs the same two files with the given switches and returns the lines of the standard error.
  // The status and the number of rows are checked in here, so each call also shows that the
  // switches do not change the results. `switches` is taken by value because the common arguments
  // are appended to it.
  const auto ran = [&](std::vector<std::string> switches,
                       const std::vector<std::pair<std::string, std::string>>& environment = {}) {
    switches.insert(switches.end(), {"--format", "csv", good.string(), empty.string()});
    const ProgramRun result = rate(switches, environment);
    EXPECT_EQ(result.status, 1) << result.errors;
    EXPECT_EQ(lines(result.output).size(), 2U) << result.output;
    return lines(result.errors);
  };
  EXPECT_EQ(ran({}), (std::vector<std::string>{errorLine, accounting}));
  EXPECT_EQ(ran({"--quiet"}), std::vector<std::string>{errorLine});
  // Errors are captured in a file, so colour would not be used anyway. TERM is set to show that
  // the type of terminal does not bring it back.
  EXPECT_EQ(ran({"--color", "never"}, {{"TERM", "xterm"}}),
            (std::vector<std::string>{errorLine, accounting}));
  // Colour is used when it is demanded, even though the standard error is no terminal here. Only
  // the word "error:" is coloured; the path and the accounting line stay plain.
  EXPECT_EQ(ran({"--color", "always"}),
            (std::vector<std::string>{
                "vyr: \x1b[1;31merror:\x1b[0m " + empty.string() + ": is empty", accounting}));
  const std::vector<std::string> verbose = ran({"--verbose"});
  // The notes that "--verbose" adds are not fixed, so the error line is searched for among them.
  // Only the last line is compared more closely, and without its timing.
  ASSERT_GE(verbose.size(), 2U);
  EXPECT_NE(std::find(verbose.begin(), verbose.end(), errorLine), verbose.end());
  EXPECT_EQ(verbose.back().rfind("vyr: rated 1 photograph in ", 0), 0U) << verbose.back();
  EXPECT_NE(verbose.back().find("; 1 not rated: 1 unreadable"), std::string::npos)
      << verbose.back();
  // The two switches contradict each other, and the program refuses the pair as wrong usage and
  // does not let one win.
  EXPECT_EQ(rate({"--quiet", "--verbose", good.string()}).status, 2);
}

TEST_F(VyrProgram, PrintsItsVersionTheEnginesAndTheNetworksRevisions) {
  const ProgramRun result = run({"--version"});
  ASSERT_EQ(result.status, 0) << result.errors;
  const auto text = lines(result.output);
  // Four lines at least: without this the loop over the networks, which starts at the fourth line,
  // could run zero times and check nothing.
  ASSERT_GE(text.size(), 4U) << result.output;
  EXPECT_EQ(text[0].rfind("vyr ", 0), 0U) << text[0];
  // OpenVINO's versions begin with the year, so "20" is enough to recognise a real version without
  // tying the test to one release.
  EXPECT_EQ(text[1].rfind("engine: OpenVINO 20", 0), 0U) << text[1];
  // The default configuration's quality network, with 12 hexadecimal digits of its weights.
  EXPECT_NE(result.output.find("image-quality.xml  revision "), std::string::npos) << result.output;
  for (std::size_t line = 3; line < text.size(); ++line) {
    const std::size_t revision = text[line].find("revision ");
    ASSERT_NE(revision, std::string::npos) << text[line];
    // "revision " is 9 characters long. Everything behind it up to the end of the line must be
    // hexadecimal digits.
    EXPECT_EQ(text[line].substr(revision + 9).find_first_not_of("0123456789abcdef"),
              std::string::npos)
        << text[line];
  }
}

TEST_F(VyrProgram, ShowsExamplesAndExitStatusesInEverySubcommandsHelp) {
  // The loop checks the same promises for every subcommand in the list. A subcommand added to the
  // program has to be added here to be covered.
  for (const std::string command : {"rate", "query", "report"}) {
    const ProgramRun result = run({command, "--help"});
    EXPECT_EQ(result.status, 0) << command;
    // The example must directly follow the heading and call this very subcommand, so a help text
    // copied from another one is noticed.
    EXPECT_NE(result.output.find("Examples:\n  vyr " + command + " "), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("Exit status: 0 "), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("--quiet"), std::string::npos) << result.output;
  }
}

TEST_F(VyrProgram, TakesTheUsersSettingsAndLetsTheCommandLineOverrideThem) {
  const TemporaryFolder settings;
  std::filesystem::create_directories(settings.get() / "vyr");
  writeText(settings.get() / "vyr/config.toml", "[rate]\nformat = \"csv\"\n");
  // Given to the single runs and not set in the test process, so the settings do not reach other
  // tests. It replaces the suite's own XDG_CONFIG_HOME in the child.
  const std::vector<std::pair<std::string, std::string>> environment = {
      {"XDG_CONFIG_HOME", settings.get().string()}};
  const path file = plainImage("a.png", 90, 60, 51);
  const ProgramRun fromSettings = rate({file.string()}, environment);
  ASSERT_EQ(fromSettings.status, 0) << fromSettings.errors;
  EXPECT_EQ(lines(fromSettings.output).at(0).rfind("path,score,", 0), 0U) << fromSettings.output;
  // The settings still say "csv" here, so the JSON output shows that the switch on the command
  // line has precedence.
  const ProgramRun overridden = rate({"--format", "jsonl", file.string()}, environment);
  ASSERT_EQ(overridden.status, 0) << overridden.errors;
  EXPECT_EQ(jsonLines(overridden.output).at(0)["path"], file.string());
  // Writing the file again replaces its contents. An unknown format in the settings must be
  // refused like one on the command line, with status 2 and without output.
  writeText(settings.get() / "vyr/config.toml", "[rate]\nformat = \"xml\"\n");
  const ProgramRun spoilt = rate({file.string()}, environment);
  EXPECT_EQ(spoilt.status, 2);
  EXPECT_EQ(spoilt.output, "");
}

struct ConfigurationFaultCase {
  std::string name;
  // Changes a copy of the working configuration and may also write files into the suite's folder,
  // where relative names are looked up. A case should bring in one fault only, or leave the
  // expected one the first to be found.
  std::function<void(json&, const path& folder)> spoil;
  // A part of the message that names the fault. The beginning of the message is the same for all
  // cases and is checked by the test.
  std::string expectedInMessage;
};

class VyrProgramConfigurationFaults : public VyrProgram,
                                      public testing::WithParamInterface<ConfigurationFaultCase> {};

TEST_P(VyrProgramConfigurationFaults, StopsWithStatusTwoAndNamesTheFault) {
  json configuration = *baseConfiguration;
  // The shared configuration is copied first, so no case sees the change of another.
  GetParam().spoil(configuration, setup->get());
  // In the folder of the networks, so that the relative names still resolve.
  const path file = setup->get() / ("spoiled-" + GetParam().name + ".json");
  writeConfiguration(configuration, file);
  const ProgramRun result =
      run({"rate", "--config", file.string(), plainImage("a.png", 90, 60, 1).string()});
  // All faults must be found before anything is printed. The picture is a valid one, so it cannot
  // be the reason for the status.
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.errors.rfind("vyr: configuration error: ", 0), 0U) << result.errors;
  EXPECT_NE(result.errors.find(GetParam().expectedInMessage), std::string::npos) << result.errors;
}

// The cases share one folder, so those that write a file give it a name that the set-up does not
// use, such as cut.bin or no-zero.xml. Overwriting landscape.xml or tags.xml would spoil the cases
// that follow.
INSTANTIATE_TEST_SUITE_P(
    Configuration, VyrProgramConfigurationFaults,
    testing::Values(
        ConfigurationFaultCase{
            "MissingNetwork",
            [](json& c, const path& /*folder*/) { c["networks"][1]["description"] = "gone.xml"; },
            "gone.xml"},
        ConfigurationFaultCase{
            "MissingTagFile",
            [](json& c, const path& /*folder*/) { c["tagDefinitions"] = "no-tags.xml"; },
            "no-tags.xml"},
        ConfigurationFaultCase{
            "UnknownEngine",
            [](json& c, const path& /*folder*/) { c["networks"][0]["engine"] = "x"; },
            "unknown inference engine: x"},
        ConfigurationFaultCase{
            "UnknownPrecision",
            [](json& c, const path& /*folder*/) {
              // A likely slip for "f32". The message lists the accepted spellings, and the
              // network's name says which entry to correct.
              c["networks"][1]["inferencePrecision"] = "fp32";
            },
            "network \"portrait\": neural_net_interface: unknown inference precision \"fp32\" "
            "(expected \"f32\" or \"bf16\")"},
        ConfigurationFaultCase{
            "BandTagNotInTree",
            [](json& c, const path& /*folder*/) { c["highQuality"]["tagIndex"] = 9; },
            "has no tag 9"},
        ConfigurationFaultCase{
            "MissingLayer",
            [](json& c, const path& /*folder*/) { c["networks"][0]["layerUsedByTagger"] = "nope"; },
            "the network \"landscape\" has no output layer \"nope\""},
        ConfigurationFaultCase{"CorruptCascade",
                               [](json& c, const path& folder) {
                                 // The detector has to be switched to the cascade as well, so that
                                 // the broken file is actually loaded.
                                 c["faceDetector"] = "haar";
                                 c["faceCascade"] = "cascade.xml";
                                 writeText(folder / "cascade.xml",
                                           "<opencv_storage><cascade>broken");
                               },
                               "cascade.xml named by \"faceCascade\" is not a face cascade"},
        ConfigurationFaultCase{"MissingCascadeBesideTheNetworks",
                               [](json& c, const path& /*folder*/) {
                                 // The neural detector does not need the cascade, but a file that
                                 // is named and does not exist is refused all the same.
                                 c["faceDetector"] = "neural";
                                 c["faceCascade"] = "no-cascade.xml";
                               },
                               "no-cascade.xml named by \"faceCascade\" in the configuration "
                               "does not exist"},
        ConfigurationFaultCase{
            "PortraitNotTurned",
            [](json& c, const path& /*folder*/) { c["networks"][1]["inputWidth"] = 64; },
            "the portrait network \"portrait\" must take the landscape network's input turned, "
            "\"inputWidth\" 48 and \"inputHeight\" 64, not \"inputWidth\" 64 and \"inputHeight\" "
            "64"},
        ConfigurationFaultCase{
            "OneNetworkForBoth",
            [](json& c, const path& /*folder*/) { c["portraitNetwork"] = "landscape"; },
            "the portrait network \"landscape\" must take the landscape "
            "network's input turned"},
        ConfigurationFaultCase{"LandscapeNarrowerThanHigh",
                               [](json& c, const path& /*folder*/) {
                                 // Swapping the names of the roles keeps the two inputs turned
                                 // against each other, so that rule is met, and what remains is a
                                 // landscape network of 48 x 64.
                                 c["landscapeNetwork"] = "portrait";
                                 c["portraitNetwork"] = "landscape";
                               },
                               "the landscape network \"portrait\" must be at least as wide as "
                               "high, not \"inputWidth\" 48 and \"inputHeight\" 64"},
        ConfigurationFaultCase{"TagFileWithoutNodeZero",
                               [](json& c, const path& folder) {
                                 // The file has tags 1 and 2 for the two bands but not 0. It lacks
                                 // tag 3 for the closed eyes too; the message expected is the one
                                 // about tag 0, so that check has to come first.
                                 c["tagDefinitions"] = "no-zero.xml";
                                 writeText(folder / "no-zero.xml",
                                           tagDefinition("<leaf name=\"low\" index=\"1\"/>"
                                                         "<leaf name=\"high\" index=\"2\"/>"));
                               },
                               "no-zero.xml named by \"tagDefinitions\" has no tag 0"},
        ConfigurationFaultCase{
            "TagIndexBeyond32Bits",
            [](json& c, const path& folder) {
              // 3000000000 exceeds 2147483647, the largest signed 32-bit number, although it would
              // fit an unsigned one. Tag 0 is present, so that the index is the fault reported.
              c["tagDefinitions"] = "huge-index.xml";
              writeText(folder / "huge-index.xml",
                        tagDefinition("<leaf name=\"q\" index=\"0\"/>"
                                      "<leaf name=\"x\" index=\"3000000000\"/>"));
            },
            "huge-index.xml named by \"tagDefinitions\" has an index or softmax-group that is "
            "not a whole number of 32 bits"},
        ConfigurationFaultCase{
            "EqualSegmenterNames",
            [](json& c, const path& /*folder*/) { c["faceSegmenter"] = "whole image"; },
            "\"entireImageSegmenter\" and \"faceSegmenter\" must name different "
            "segmenters"},
        ConfigurationFaultCase{
            "EmptyOutput",
            [](json& c, const path& folder) {
              // The network has the portrait input of 48 x 64 and the expected output layer, so it
              // passes the checks of its shape and fails for having no value in that layer.
              writeEmptyOutputNetwork(folder.string(), "empty", 48, 64);
              c["networks"][1]["description"] = "empty.xml";
              c["networks"][1]["weights"] = "empty.bin";
            },
            "the output layer \"score\" of the network \"portrait\" has no value"},
        ConfigurationFaultCase{"InputTooSmallForTheNetwork",
                               [](json& c, const path& /*folder*/) {
                                 // Both networks are changed alike. An input of 7 x 7 is its own
                                 // turned version and is as wide as it is high, so the rules about
                                 // the two orientations hold, and the network is really loaded.
                                 for (json& network : c["networks"]) {
                                   network["description"] =
                                       VYR_SOURCE_DIR "/models/image-quality.xml";
                                   network["weights"] = VYR_SOURCE_DIR "/models/image-quality.bin";
                                   network["layerUsedByTagger"] = "quality";
                                   network["inputWidth"] = 7;
                                   network["inputHeight"] = 7;
                                 }
                                 // The default network's causes name tags of its own file.
                                 c["tagDefinitions"] = VYR_SOURCE_DIR "/data/ImageQualityTags.xml";
                               },
                               "the network \"landscape\" (\"description\" " VYR_SOURCE_DIR
                               "/models/image-quality.xml, \"weights\" " VYR_SOURCE_DIR
                               "/models/image-quality.bin, \"inputWidth\" 7, \"inputHeight\" 7) "
                               "cannot be loaded: "},
        ConfigurationFaultCase{"TruncatedWeights",
                               [](json& c, const path& folder) {
                                 // The description is left whole and only the weights are cut. The
                                 // expected text stops before the engine's own words, which are
                                 // not the program's to fix.
                                 writeTruncatedCopy(folder / "landscape.bin", folder / "cut.bin",
                                                    0.5);
                                 c["networks"][0]["weights"] = "cut.bin";
                               },
                               "the network \"landscape\" (\"description\" "},
        ConfigurationFaultCase{"TruncatedDescription",
                               [](json& c, const path& folder) {
                                 // The counterpart with the description cut, this time for the
                                 // portrait network, so that loading errors are covered for both.
                                 writeTruncatedCopy(folder / "portrait.xml", folder / "cut.xml",
                                                    0.5);
                                 c["networks"][1]["description"] = "cut.xml";
                               },
                               "cut.xml, \"weights\" "},
        ConfigurationFaultCase{
            "MissingCauseLayer",
            [](json& c, const path& /*folder*/) {
              // The tag index 1 exists, which leaves the missing layer as the only fault.
              c["causes"] = {{"layer", "why"},
                             {"tags", {{{"name", "blur"}, {"threshold", 0.5}, {"tagIndex", 1}}}}};
            },
            "the network \"landscape\" has no output layer \"why\" (\"causes\".\"layer\")"},
        ConfigurationFaultCase{
            "CauseLayerTooShort",
            [](json& c, const path& /*folder*/) {
              // The score layer holds one value and two causes are named, so the second would have
              // nothing to read.
              c["causes"] = {{"layer", "score"},
                             {"tags",
                              {{{"name", "blur"}, {"threshold", 0.5}, {"tagIndex", 1}},
                               {{"name", "noise"}, {"threshold", 0.5}, {"tagIndex", 2}}}}};
            },
            "the output layer \"score\" of the network \"landscape\" holds 1 values, fewer than "
            "the 2 causes of \"causes\""},
        ConfigurationFaultCase{"DetailNetworkWithoutQualityOutput",
                               [](json& c, const path& folder) {
                                 // The landscape network is used as the detail network. It loads
                                 // without trouble, but its output layer is called "score" and not
                                 // "quality".
                                 c["detailNetwork"] = {
                                     {"description", (folder / "landscape.xml").string()},
                                     {"weights", (folder / "landscape.bin").string()},
                                     {"share", 0.5}};
                               },
                               "the detail network has no output layer \"quality\" "
                               "(\"detailNetwork\")"},
        ConfigurationFaultCase{
            "CauseTagNotInTree",
            [](json& c, const path& /*folder*/) {
              // The layer exists and has a value for the one cause, while the tag file ends at
              // index 3.
              c["causes"] = {{"layer", "score"},
                             {"tags", {{{"name", "blur"}, {"threshold", 0.5}, {"tagIndex", 7}}}}};
            },
            "has no tag 7 (\"causes\".\"tagIndex\")"}),
    [](const testing::TestParamInfo<ConfigurationFaultCase>& info) { return info.param.name; });

// The page's embedded data, as the page itself reads it.
json contactSheetData(const std::string& page) {
  // The text must match the page's element exactly, attributes and their order included, so a
  // change in the page's template has to be repeated here.
  const std::string opening = "<script id=\"report-data\" type=\"application/json\">";
  const std::size_t start = page.find(opening) + opening.size();
  // Reads up to the first "</script>", as a browser does. A path or message holding that text
  // unescaped would end the data early and make the parsing fail.
  return json::parse(page.substr(start, page.find("</script>", start) - start));
}

TEST_F(VyrProgram, ReportHoldsEveryRatedImageWithTheWindowTheNetworkSaw) {
  // Both cover the 64 x 48 input (48 x 64 for the portrait) at 80 x 48: a window of 64 columns
  // starting at column 8 (rows, for the portrait).
  const auto wide = plainImage("wide.png", 800, 480, 51);
  const auto tall = plainImage("tall.png", 480, 800, 204);
  const path broken = images.get() / "broken.png";
  std::ofstream(broken) << "not an image";
  const path page = images.get() / "sheet.html";
  const ProgramRun result =
      run({"report", "--config", configurationFile(), "-o", page.string(), images.get().string()});
  // Status 1 because of the broken file; the page is written with the others all the same.
  EXPECT_EQ(result.status, 1) << result.errors;
  EXPECT_NE(result.errors.find("vyr: error: " + broken.string() + ": "), std::string::npos);

  const json data = contactSheetData(fileText(page));
  ASSERT_EQ(data["images"].size(), 2U);
  // In name order, as the folder is walked.
  const json& tallCard = data["images"][0];
  const json& wideCard = data["images"][1];
  EXPECT_EQ(tallCard["path"], tall.string());
  EXPECT_EQ(wideCard["path"], wide.string());
  EXPECT_NEAR(wideCard["score"].get<float>(), 0.2F, 1e-4F);
  EXPECT_NEAR(tallCard["score"].get<float>(), 0.4F, 1e-4F);
  // The window is x, y, width and height in fractions of the picture. 800 x 480 shrinks to 80 x
  // 48, of which 64 columns are used: 8 / 80 = 0.1 and 64 / 80 = 0.8. The full height is seen.
  EXPECT_EQ(wideCard["window"], json::parse("[0.1, 0.0, 0.8, 1.0]"));
  EXPECT_EQ(tallCard["window"], json::parse("[0.0, 0.1, 1.0, 0.8]"));
  // The card gives the size of the thumbnail, not of the photograph: 800 x 480 reduced to 40
  // percent is 320 x 192, which keeps the aspect ratio.
  EXPECT_EQ(wideCard["width"], 320);
  EXPECT_EQ(wideCard["height"], 192);
  EXPECT_EQ(tallCard["width"], 192);
  // The thumbnails are files beside the page, named relative to it.
  EXPECT_EQ(wideCard["thumbnail"], "sheet_files/000002.jpg");
  // The thumbnail is read back to make sure that the size stated in the page is that of the file.
  EXPECT_EQ(cv::imread((images.get() / "sheet_files/000002.jpg").string()).size(),
            cv::Size(320, 192));
  ASSERT_EQ(data["failed"].size(), 1U);
  EXPECT_EQ(data["failed"][0]["path"], broken.string());
  EXPECT_FALSE(data["failed"][0]["reason"].get<std::string>().empty());
  EXPECT_NEAR(data["thresholds"]["low"].get<float>(), 0.3F, 1e-6F);
  // Written through a temporary file that is gone once the page is in place.
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(images.get())) {
    // The folder with the thumbnails is not a regular file and is not counted. The four are the
    // two pictures, the broken one and the page.
    files += entry.is_regular_file() ? 1 : 0;
  }
  EXPECT_EQ(files, 4U);
  // A second sheet of the same folder rates the photographs, not the first sheet's thumbnails.
  const ProgramRun again =
      run({"report", "--config", configurationFile(), "-o", page.string(), images.get().string()});
  EXPECT_EQ(again.status, 1) << again.errors;
  // The folder now also holds the first sheet and its thumbnails. Had those been rated too, there
  // would be four cards.
  EXPECT_EQ(contactSheetData(fileText(page))["images"].size(), 2U);
}

TEST_F(VyrProgram, ReportFromTheStoreShowsWhatRatingThePathsShowsWithoutRatingAgain) {
  VYR_SKIP_WITHOUT_SAMPLE_PHOTOGRAPHS();
  // A face off the middle of a landscape photograph moves the network's window off the middle.
  const path portrait = images.get() / "messi5.jpg";
  std::filesystem::copy_file(samplePhotograph("messi5.jpg"), portrait);
  const auto tall = plainImage("tall.png", 480, 800, 204);
  const auto gone = plainImage("gone.png", 80, 60, 100);
  // The store and the pages go to a second folder, so that they are not among the files found when
  // `images` is walked.
  const TemporaryFolder outputs;
  const path database = outputs.get() / "ratings.sqlite";
  const ProgramRun stored = rate({"--db", database.string(), images.get().string()});
  ASSERT_EQ(stored.status, 0) << stored.errors;
  const path fromPaths = outputs.get() / "paths.html";
  // The third picture is left out here on purpose: this sheet is the model for the cards, and the
  // store's sheet has to list that picture as failed.
  const ProgramRun rated = run({"report", "--config", configurationFile(), "-o", fromPaths.string(),
                                portrait.string(), tall.string()});
  ASSERT_EQ(rated.status, 0) << rated.errors;
  // Deleted after it was rated, so the store knows a photograph that no longer exists.
  std::filesystem::remove(gone);

  const path fromStore = outputs.get() / "store.html";
  const ProgramRun result = run({"report", "--config", configurationFile(), "--db",
                                 database.string(), "-o", fromStore.string()});
  // One photograph could not be shown, which gives status 1 although the page was written.
  EXPECT_EQ(result.status, 1) << result.errors;
  const json expected = contactSheetData(fileText(fromPaths));
  const json data = contactSheetData(fileText(fromStore));
  ASSERT_EQ(data["images"].size(), 2U);
  ASSERT_EQ(expected["images"].size(), 2U);
  // The cards are compared one by one with those made by rating. The scores are compared exactly,
  // since a stored number must come back unchanged.
  for (std::size_t card = 0; card < 2; ++card) {
    const json& shown = data["images"][card];
    const json& wanted = expected["images"][card];
    EXPECT_EQ(shown["path"], wanted["path"]);
    EXPECT_EQ(shown["score"], wanted["score"]);
    EXPECT_EQ(shown["faces"], wanted["faces"]);
    EXPECT_EQ(shown["window"], wanted["window"]);
    EXPECT_FALSE(shown["thumbnail"].get<std::string>().empty());
  }
  // The store lists by path, so messi5.jpg is card 0. The checks here make sure that it has a face
  // and a window smaller than the picture, without which the comparison of the windows would say
  // little.
  ASSERT_EQ(data["images"][0]["faces"].size(), 1U);
  EXPECT_NE(data["images"][0]["window"], json::parse("[0.0, 0.0, 1.0, 1.0]"));
  ASSERT_EQ(data["failed"].size(), 1U);
  EXPECT_EQ(data["failed"][0]["path"], gone.string());
  EXPECT_EQ(data["failed"][0]["reason"], "the file is no longer there");
}

// Without faces searched for, the window of a photograph with a face off the middle was the
// centred one: the sheet from the store shows it, as the sheet from the paths does.
TEST_F(VyrProgram, ReportFromTheStoreShowsTheWindowOfARatingWithoutFaces) {
  VYR_SKIP_WITHOUT_SAMPLE_PHOTOGRAPHS();
  const path photograph = images.get() / "messi5.jpg";
  std::filesystem::copy_file(samplePhotograph("messi5.jpg"), photograph);
  const TemporaryFolder outputs;
  const path database = outputs.get() / "ratings.sqlite";
  const ProgramRun stored = rate({"--no-faces", "--db", database.string(), photograph.string()});
  ASSERT_EQ(stored.status, 0) << stored.errors;
  const path fromPaths = outputs.get() / "paths.html";
  const ProgramRun rated = run({"report", "--config", configurationFile(), "--no-faces", "-o",
                                fromPaths.string(), photograph.string()});
  ASSERT_EQ(rated.status, 0) << rated.errors;
  const path fromStore = outputs.get() / "store.html";
  // "--no-faces" is not repeated here: the report has to learn from the store that this rating was
  // made without faces, and must not search for them to place the window.
  const ProgramRun shown = run({"report", "--config", configurationFile(), "--db",
                                database.string(), "-o", fromStore.string()});
  ASSERT_EQ(shown.status, 0) << shown.errors;
  const json expected = contactSheetData(fileText(fromPaths));
  const json data = contactSheetData(fileText(fromStore));
  ASSERT_EQ(data["images"].size(), 1U);
  ASSERT_EQ(expected["images"].size(), 1U);
  EXPECT_EQ(data["images"][0]["score"], expected["images"][0]["score"]);
  // The comparison that follows would also pass if neither page had a window, so its presence is
  // checked first.
  ASSERT_TRUE(data["images"][0]["window"].is_array()) << data["images"][0];
  EXPECT_EQ(data["images"][0]["window"], expected["images"][0]["window"]);
  // messi5 is wider than the networks' input: the window is cut, in the middle.
  const json& window = data["images"][0]["window"];
  EXPECT_LT(window[2].get<double>(), 1.0);
  // Half the width added to the left edge gives the middle of the window, which must be the middle
  // of the picture. The tolerance leaves room for a window cut at whole pixels.
  EXPECT_NEAR(window[0].get<double>() + window[2].get<double>() / 2.0, 0.5, 0.01);
}

// Every field a rating prints, in every format, is printed the same when the rating comes back
// from the store: from a later run that reuses it and from `vyr query`. The configuration
// reports everything there is: faces with their eyes, causes and the detail network.
TEST_F(VyrProgram, PrintsAStoredRatingInEveryFormatAsItPrintedItWhenItWasMade) {
  VYR_SKIP_WITHOUT_SAMPLE_PHOTOGRAPHS();
  json configuration = *baseConfiguration;
  configuration["causes"] = {
      {"layer", "score"}, {"tags", {{{"name", "blueness"}, {"threshold", 0.5}, {"tagIndex", 2}}}}};
  const auto detail =
      writeChannelMeanNetwork(setup->get().string(), "detail", 32, 32, 1, 1.0F / 255.0F, "quality");
  configuration["detailNetwork"] = {
      {"description", detail.description}, {"weights", detail.weights}, {"share", 0.5}};
  const path file = setup->get() / "everything.json";
  writeConfiguration(configuration, file);
  std::vector<std::string> photographs;
  for (const char* name : {"messi5.jpg", "fruits.jpg", "baboon.jpg"}) {
    // The samples are copied so that all photographs are in the test's folder, apart from the
    // small plain pictures that are made there.
    std::filesystem::copy_file(samplePhotograph(name), images.get() / name);
    photographs.push_back((images.get() / name).string());
  }
  photographs.push_back(plainImage("small.png", 24, 20, 153).string());  // smaller than the window
  photographs.push_back(plainImage("tall.png", 200, 300, 51).string());

  for (const char* format : {"jsonl", "table", "csv"}) {
    // Each format gets a store of its own. With a shared one the first run of the second format
    // would already find the ratings stored, and `made` would no longer be a fresh result.
    const path database = images.get() / (std::string(format) + ".db");
    // Groups belong to a run, not to a rating: the store keeps none, and the runs make none.
    std::vector<std::string> arguments = {"rate",     "--config",       file.string(),
                                          "--format", format,           "--no-grouping",
                                          "--db",     database.string()};
    arguments.insert(arguments.end(), photographs.begin(), photographs.end());
    const ProgramRun made = run(arguments);
    ASSERT_EQ(made.status, 0) << made.errors;
    // The table and the CSV output have a header and JSON Lines have none. The format is compared
    // as a std::string, because comparing two character pointers would compare addresses.
    ASSERT_EQ(lines(made.output).size(),
              photographs.size() + (format == std::string("jsonl") ? 0 : 1));
    if (format == std::string("jsonl")) {
      // The first photograph is the one with a face. These checks make sure that the fields in
      // question were printed at all; two outputs that both lack them would be equal as well.
      ASSERT_TRUE(jsonLines(made.output)[0].contains("detail")) << made.output;
      ASSERT_FALSE(jsonLines(made.output)[0]["faces"].empty()) << made.output;
    }
    // The same arguments again, the store included, so that this run can take the ratings from the
    // store.
    const ProgramRun reused = run(arguments);
    ASSERT_EQ(reused.status, 0) << reused.errors;
    EXPECT_EQ(reused.output, made.output) << format;
    // The configuration names the CSV's cause columns, as it does for the run.
    const ProgramRun queried =
        run({"query", "--db", database.string(), "--config", file.string(), "--format", format});
    ASSERT_EQ(queried.status, 0) << queried.errors;
    // The store lists its ratings in path order.
    std::vector<std::string> madeLines = lines(made.output);
    std::vector<std::string> queriedLines = lines(queried.output);
    std::sort(madeLines.begin(), madeLines.end());
    std::sort(queriedLines.begin(), queriedLines.end());
    EXPECT_EQ(queriedLines, madeLines) << format;
  }
}

// An output that cannot take the results is an error naming it, never a success: a full disk
// behind the standard output in every format, as /dev/full stands for it, and a closed one.
TEST_F(VyrProgram, AStandardOutputThatCannotBeWrittenIsAnErrorInEveryFormat) {
  const path image = plainImage("a.png", 90, 60, 100);
  const path database = images.get() / "ratings.db";
  // The store is filled by a run with a working output, so that the queries below have something
  // to print.
  const ProgramRun stored = rate({"--db", database.string(), image.string()});
  ASSERT_EQ(stored.status, 0) << stored.errors;
  for (const char* format : {"table", "jsonl", "csv"}) {
    for (const bool closed : {false, true}) {
      // Opening /dev/full succeeds and each write to it fails for lack of space, so the error
      // appears while the results are written. An empty optional makes the helper close the
      // descriptor.
      const std::optional<path> output = closed ? std::nullopt : std::optional<path>("/dev/full");
      const std::string reason = closed ? "it is closed" : "No space left on device";
      const ProgramRun rated = runWithStandardOutput(
          {"rate", "--config", configurationFile(), "--format", format, image.string()}, output);
      EXPECT_EQ(rated.status, 1) << format << " " << rated.errors;
      // The whole text is compared: the summary line is missing, since a run whose results were
      // lost must not claim to have rated anything.
      EXPECT_EQ(rated.errors, "vyr: error: cannot write the standard output: " + reason + "\n")
          << format;
      const ProgramRun queried =
          runWithStandardOutput({"query", "--db", database.string(), "--format", format}, output);
      EXPECT_EQ(queried.status, 1) << format << " " << queried.errors;
      EXPECT_EQ(queried.errors, "vyr: error: cannot write the standard output: " + reason + "\n")
          << format;
    }
  }
}

// Each output on a disk that is full: the results, the contact sheet, the sidecars and the
// store each fail naming the disk's reason, with a non-zero status, and leave no partial file.
TEST_F(VyrProgram, EveryOutputOnAFullDiskIsAnErrorNamingTheReason) {
  const SmallFileSystem disk;
  if (!disk.isMounted()) {
    GTEST_SKIP() << "mounting a small file system needs the privilege to mount";
  }
  const path photograph = disk.get() / "photo.png";
  // The photograph has to be written before the disk is filled, or there would be no room for it.
  writeImage(photograph, cv::Mat(60, 90, CV_8UC3, cv::Scalar(100, 90, 40)));
  disk.fill();
  // The names are sorted because a directory is listed in no particular order, and the two lists
  // are compared as a whole.
  const auto entries = [&disk] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(disk.get())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> before = entries();
  const std::string full = "No space left on device";

  for (const char* format : {"table", "jsonl", "csv"}) {
    const path results = disk.get() / "results";
    // The helper opens the results file on the full disk itself, so the program starts with a
    // valid output and fails at the first data it has to store.
    const ProgramRun result = runWithStandardOutput(
        {"rate", "--config", configurationFile(), "--format", format, photograph.string()},
        results);
    EXPECT_EQ(result.status, 1) << format;
    EXPECT_EQ(result.errors, "vyr: error: cannot write the standard output: " + full + "\n");
    // This file was made by the test's helper and not by the program, so it is removed before the
    // folder's contents are compared.
    std::filesystem::remove(results);
  }

  const path sheet = disk.get() / "sheet.html";
  const ProgramRun report =
      run({"report", "--config", configurationFile(), "-o", sheet.string(), photograph.string()});
  EXPECT_EQ(report.status, 1);
  // The page or one of the thumbnails beside it, whichever the disk refused first.
  const bool namesThePage =
      report.errors.find("vyr: error: cannot write " + sheet.string() + ": ") != std::string::npos;
  const bool namesAThumbnail =
      report.errors.find("vyr: error: cannot write " + (disk.get() / "sheet_files").string() +
                         "/") != std::string::npos;
  EXPECT_TRUE(namesThePage || namesAThumbnail) << report.errors;
  EXPECT_NE(report.errors.find(full), std::string::npos) << report.errors;

  const ProgramRun sidecar = rate({"--xmp", photograph.string()});
  EXPECT_EQ(sidecar.status, 1);
  EXPECT_NE(sidecar.errors.find("vyr: error: " + photograph.string() + ": the sidecar "),
            std::string::npos)
      << sidecar.errors;
  EXPECT_NE(sidecar.errors.find(full), std::string::npos) << sidecar.errors;
  // Neither the sheet nor the sidecar may leave a temporary or partial file behind. The comparison
  // comes before the store is tried, so it speaks for those two outputs and the results.
  EXPECT_EQ(entries(), before);

  const path database = disk.get() / "ratings.db";
  const ProgramRun stored = rate({"--db", database.string(), photograph.string()});
  EXPECT_NE(stored.status, 0);
  // A single line: the failure of the store is reported once and not again for the photograph.
  EXPECT_EQ(lines(stored.errors).size(), 1U) << stored.errors;
  EXPECT_NE(stored.errors.find("the results store " + database.string()), std::string::npos)
      << stored.errors;
  EXPECT_NE(stored.errors.find(full), std::string::npos) << stored.errors;
}

// A store that cannot be written is found when it is opened, before any photograph is rated,
// and named once.
TEST_F(VyrProgram, AReadOnlyStoreIsRefusedBeforeRating) {
  const SmallFileSystem disk;
  if (!disk.isMounted()) {
    GTEST_SKIP() << "mounting a small file system needs the privilege to mount";
  }
  const path database = disk.get() / "ratings.db";
  // The first run creates the store while the disk is still writable, so that the second one finds
  // an existing store that it can read but not change.
  ASSERT_EQ(rate({"--db", database.string(), plainImage("a.png", 90, 60, 100).string()}).status, 0);
  ASSERT_TRUE(disk.makeReadOnly());
  const ProgramRun result =
      rate({"--db", database.string(), plainImage("b.png", 90, 60, 100).string()});
  // Status 2, as for other faults found before the work begins. The empty output shows that no
  // rating, and not even the header, was printed.
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.errors, "vyr: error: the results store " + database.string() +
                               " cannot be written: it is read-only\n");
}

// A photograph that alone needs more than the run's memory budget is refused naming it, before
// it is decoded, and the others are rated; the budget's unit is the option's.
TEST_F(VyrProgram, RefusesAPhotographLargerThanTheMemoryBudgetAndRatesTheOthers) {
  // One million pixels at 6 bytes each are 6000000 bytes; divided by 1048576 that is the 5.7 MiB
  // of the message.
  const path large = plainImage("large.png", 1000, 1000, 100);  // 6 MB decoded
  const path small = plainImage("small.png", 90, 60, 100);
  const ProgramRun result = rate({"--format", "jsonl", "--memory-budget", "2M", "--jobs", "2",
                                  large.string(), small.string()});
  EXPECT_EQ(result.status, 1);
  const auto rated = ratingLines(result.output);
  ASSERT_EQ(rated.size(), 1U);
  EXPECT_EQ(rated[0]["path"], small.string());
  // The error names the option to change, while the summary leaves it out and keeps the rest of
  // the reason.
  EXPECT_EQ(result.errors, "vyr: error: " + large.string() +
                               ": needs about 5.7 MiB to be decoded, more than the run's memory "
                               "budget of 2.0 MiB (--memory-budget)\nvyr: rated 1 photograph; 1 "
                               "not rated: 1 needs about 5.7 MiB to be decoded, more than the "
                               "run's memory budget of 2.0 MiB\n");
  // Zero, a unit with a "B", a word and a negative amount: each has to be refused as wrong usage,
  // not read as some other budget.
  for (const char* wrong : {"0", "2GB", "lots", "-1M"}) {
    EXPECT_EQ(rate({"--memory-budget", wrong, small.string()}).status, 2) << wrong;
  }
}

TEST_F(VyrProgram, ReportNamesAnOutputThatCannotBeWrittenBeforeRating) {
  // The folder that should hold the page does not exist and the program does not create it. The
  // error text is compared in full and has no summary line, which fits a run that stopped before
  // rating.
  const path page = images.get() / "missing folder" / "sheet.html";
  const ProgramRun result = run({"report", "--config", configurationFile(), "-o", page.string(),
                                 plainImage("a.png", 80, 60, 100).string()});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.errors,
            "vyr: error: cannot write " + page.string() + ": No such file or directory\n");
}

TEST_F(VyrProgram, NamesAConfigurationThatIsAFolderOrHoldsANumberBeyondRange) {
  // The photograph x.png does not exist. The configuration is read first, so no message about the
  // picture may appear, here and in the tests that follow.
  const ProgramRun folder = run({"rate", "--config", images.string(), "x.png"});
  EXPECT_EQ(folder.status, 2);
  EXPECT_EQ(folder.errors, "vyr: configuration error: " + images.string() +
                               ": is a folder, not a configuration file\n");
  // The number is put in as text because the json class cannot carry it: a double ends at about
  // 1.8e308, and an infinity would be written as null.
  std::string text = fileText(configurationFile());
  const std::string threshold = "\"threshold\": 0.3";
  // Without this check a change in how the file is written would make `replace` throw, and the
  // test would fail without saying why.
  ASSERT_NE(text.find(threshold), std::string::npos) << text;
  text.replace(text.find(threshold), threshold.size(), "\"threshold\": 1e400");
  const path file = setup->get() / "huge-threshold.json";
  std::ofstream(file) << text;
  const ProgramRun huge = run({"rate", "--config", file.string(), "x.png"});
  EXPECT_EQ(huge.status, 2);
  EXPECT_EQ(
      huge.errors.rfind("vyr: configuration error: " + file.string() + ": is not valid JSON: ", 0),
      0U)
      << huge.errors;
}

// A named pipe would block the run before it starts, waiting for a writer.
TEST_F(VyrProgram, RefusesAConfigurationThatIsAPipe) {
  const path pipe = images.get() / "host.json";
  // The program has to look at the type of the file before opening it. If it opened the pipe for
  // reading, it would wait for a writer that does not come, and the test would wait with it.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const ProgramRun result = run({"rate", "--config", pipe.string(), "x.png"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.errors,
            "vyr: configuration error: " + pipe.string() + ": is not a regular file\n");
}

TEST_F(VyrProgram, NamesAMissingConfigurationFile) {
  // The path lies in a folder that is missing as well, and the message still names the
  // configuration in full.
  const ProgramRun result = run({"rate", "--config", "/nonexistent/host.json", "x.png"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.errors, "vyr: configuration error: /nonexistent/host.json: cannot be read\n");
}

TEST_F(VyrProgram, RefusesACopyOfTheLibraryOtherThanTheOneItRunsWith) {
  const path copy = images.get() / "libvyr_algorithms.so";
  // The copy has the same contents as the library in use but is another file, so loading it would
  // put a second set of the library's globals into the process. copy_file follows a symbolic link,
  // so the result is a regular file.
  std::filesystem::copy_file(VYR_BUILD_DIR "/src/libvyr_algorithms.so.0", copy);
  // The second copy's globals duplicate the first's by nature, which AddressSanitizer would
  // report as an ODR violation before the program can refuse the copy.
  const char* sanitizerOptions = std::getenv("ASAN_OPTIONS");
  // Setting ASAN_OPTIONS for the child replaces the whole variable, so the options already in
  // force are put in front and the new one is added after a colon.
  const ProgramRun result =
      rate({"--library", copy.string(), plainImage("a.png", 90, 60, 1).string()},
           {{"ASAN_OPTIONS", std::string(sanitizerOptions != nullptr ? sanitizerOptions : "") +
                                 ":detect_odr_violation=0"}});
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.errors.find("is not the library this program was started with"),
            std::string::npos)
      << result.errors;
}

TEST_F(VyrProgram, NamesALibraryThatCannotBeLoaded) {
  // a.png is not created: the library is loaded before any photograph is looked at, so its error
  // is the one expected.
  const ProgramRun result = rate({"--library", "/nonexistent/libx.so", "a.png"});
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.errors.find("the library /nonexistent/libx.so cannot be loaded"),
            std::string::npos)
      << result.errors;
}

struct UsageCase {
  std::string name;
  std::vector<std::string> arguments;
  // 0 for help that was asked for and 2 for arguments the program cannot accept.
  int status;
};

// Derived from GoogleTest's own fixture and not from VyrProgram, because wrong usage is found
// before a network is needed. These cases therefore run without the costly set-up.
class VyrProgramUsage : public testing::TestWithParam<UsageCase> {};

TEST_P(VyrProgramUsage, ExitsWithTheUsageStatus) {
  // Only the status is compared, so the parser's wording of its messages can change freely.
  EXPECT_EQ(run(GetParam().arguments).status, GetParam().status);
}

// a.png does not exist in these cases. A missing photograph alone would give status 1, so the 2
// shows that the arguments were refused before any file was opened. For "report", a store and
// paths exclude each other, and a filter such as "--below" needs a store to choose from.
INSTANTIATE_TEST_SUITE_P(
    Usage, VyrProgramUsage,
    testing::Values(UsageCase{"Help", {"rate", "--help"}, 0}, UsageCase{"NoSubcommand", {}, 2},
                    UsageCase{"NoPaths", {"rate"}, 2},
                    UsageCase{"ZeroJobs", {"rate", "--jobs", "0", "a.png"}, 2},
                    UsageCase{"UnknownFormat", {"rate", "--format", "xml", "a.png"}, 2},
                    UsageCase{"UnknownOption", {"rate", "--fast", "a.png"}, 2},
                    UsageCase{"ReportHelp", {"report", "--help"}, 0},
                    UsageCase{"ReportWithoutPaths", {"report"}, 2},
                    UsageCase{"ReportOfPathsAndAStore", {"report", "--db", "s.db", "a.png"}, 2},
                    UsageCase{"ReportFilterWithoutAStore", {"report", "--below", "1", "a.png"}, 2},
                    // The format belongs to the printed ratings, not to the page.
                    UsageCase{"ReportWithAFormat", {"report", "--format", "csv", "a.png"}, 2}),
    [](const testing::TestParamInfo<UsageCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vyr::test
