// Drives the built `vyr` program with a detail network that measures the sharpness of what it
// is fed: which pixels reach it (full-resolution ones, also from a JPEG file decoded reduced,
// turned as the file says), where its windows lie, and the focus tags it gives with the
// tagger's blur.

#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "support/QualityNetworks.hpp"
#include "support/RequireSamplePhotographs.hpp"
#include "support/SampleImages.hpp"
#include "support/TemporaryFolder.hpp"
#include "tools/ProgramUnderTest.hpp"

namespace vyr::test {
namespace {

using nlohmann::json;
using std::filesystem::path;

ProgramRun run(const std::vector<std::string>& arguments) {
  const TemporaryFolder capture;
  const pid_t child = fork();
  if (child == 0) {
    const int outputFile =
        open((capture.get() / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int errorFile = open((capture.get() / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(outputFile, STDOUT_FILENO);
    dup2(errorFile, STDERR_FILENO);
    std::vector<char*> argv{const_cast<char*>(PROGRAM)};
    for (const auto& argument : arguments) {
      argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    execv(PROGRAM, argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, fileText(capture.get() / "out"),
          fileText(capture.get() / "err")};
}

std::vector<json> ratings(const std::string& text) {
  std::vector<json> result;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    json parsed = json::parse(line);
    if (!parsed.contains("notRated")) {
      result.push_back(std::move(parsed));
    }
  }
  return result;
}

bool hasTag(const json& rating, const std::string& name) {
  for (const json& tag : rating["tags"]) {
    if (tag["name"] == name) {
      return true;
    }
  }
  return false;
}

cv::Rect2f boxOf(const json& box) {
  return {box["x"].get<float>(), box["y"].get<float>(), box["width"].get<float>(),
          box["height"].get<float>()};
}

// The window of the detail network, in pixels of the photograph.
constexpr int WINDOW = 128;
// The detail network's sharpness per grey level of difference between neighbours.
constexpr float SHARPNESS_SCALE = 2.0F;

// The tagger's networks score the mean blue value over 255 and give it as their blur too: blue
// sets how sharp the tagger finds the whole frame. The detail network sees green's fine detail.
class VyrDetailView : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    setup = new TemporaryFolder();
    const path folder = setup->get();
    setenv("XDG_CACHE_HOME", (folder / "cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder / "settings").c_str(), 1);
    constexpr float BLUE = 1.0F / 255.0F;
    const auto landscape =
        writeScoreAndCauseNetwork(folder.string(), "landscape", 64, 48, BLUE, BLUE);
    const auto portrait =
        writeScoreAndCauseNetwork(folder.string(), "portrait", 48, 64, BLUE, BLUE);
    const auto detail =
        writeSharpnessNetwork(folder.string(), "detail", WINDOW, WINDOW, SHARPNESS_SCALE);
    std::ofstream(folder / "detail.causes.json")
        << R"({"layer": "causes", "causes": [{"name": "blur", "threshold": 0.5, "tagIndex": 4}]})";
    std::ofstream(folder / "tags.xml")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<root xmlns=\"https://vyr.example.org/schemas/tagging/Annotations\">\n"
           "<group name=\"technical\"><leaf name=\"quality\" index=\"0\"/>"
           "<leaf name=\"low quality\" index=\"1\"/><leaf name=\"high quality\" index=\"2\"/>"
           "<leaf name=\"eyes closed\" index=\"3\"/><leaf name=\"Blurry\" index=\"4\"/>"
           "<leaf name=\"Out of focus\" index=\"10\"/></group>\n</root>\n";
    const path faces = path(VYR_SOURCE_DIR) / "models/mediapipe";
    const auto faceNetwork = [&faces](const std::string& name) {
      return json{{"description", (faces / (name + ".xml")).string()},
                  {"weights", (faces / (name + ".bin")).string()}};
    };
    json configuration = twoNetworkConfiguration(landscape, portrait);
    configuration.update({{"faceDetectionNetwork", faceNetwork("face-detection-full-range")},
                          {"faceLandmarkNetwork", faceNetwork("face-landmarks")},
                          {"eyesClosed", {{"threshold", 0.15}, {"tagIndex", 3}}},
                          {"lowQuality", {{"threshold", 0.1}, {"tagIndex", 1}}},
                          {"highQuality", {{"threshold", 0.7}, {"tagIndex", 2}}},
                          {"causes",
                           {{"layer", "causes"},
                            {"tags", {{{"name", "blur"}, {"threshold", 0.5}, {"tagIndex", 4}}}}}},
                          {"detailNetwork",
                           {{"description", "detail.xml"},
                            {"weights", "detail.bin"},
                            {"share", 0.5},
                            {"windows", 3},
                            {"outOfFocus", {{"tagIndex", 10}}}}}});
    std::ofstream(folder / "host.json") << configuration.dump(2);
  }

  static void TearDownTestSuite() { delete setup; }

  static std::vector<json> rate(const std::vector<path>& files,
                                const std::vector<std::string>& options = {}) {
    std::vector<std::string> arguments = {
        "rate",     "--config", (setup->get() / "host.json").string(),
        "--format", "jsonl",    "--no-grouping"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    for (const path& file : files) {
      arguments.push_back(file.string());
    }
    const ProgramRun result = run(arguments);
    EXPECT_EQ(result.status, 0) << result.errors;
    return ratings(result.output);
  }

  static TemporaryFolder* setup;
  TemporaryFolder images;
};

TemporaryFolder* VyrDetailView::setup = nullptr;

// A grey one-pixel checkerboard of the two levels: fine detail that any reduction averages to
// a flat grey.
void fillChecker(cv::Mat& image, const cv::Rect& area, int dark, int light) {
  for (int y = area.y; y < area.y + area.height; ++y) {
    for (int x = area.x; x < area.x + area.width; ++x) {
      image.at<cv::Vec3b>(y, x) =
          cv::Vec3b::all(static_cast<std::uint8_t>((x + y) % 2 ? light : dark));
    }
  }
}

// Blocks of 64 pixels, alternately lighter and darker, each a fine checkerboard: detail that the
// reduced view shows and that stays sharp at full resolution.
void fillSharpBlocks(cv::Mat& image, const cv::Rect& area) {
  for (int y = area.y; y < area.y + area.height; y += 64) {
    for (int x = area.x; x < area.x + area.width; x += 64) {
      const bool lighter = ((x - area.x) / 64 + (y - area.y) / 64) % 2 == 0;
      fillChecker(image, cv::Rect(x, y, 64, 64) & area, lighter ? 55 : 0, lighter ? 255 : 200);
    }
  }
}

// The detail only shows at full resolution: the JPEG file is decoded at a quarter of its size
// for the tagger, whose reduced pixels would be flat, so a detail score near the sharpness of
// the checkerboard says that full-resolution pixels reached the network.
TEST_F(VyrDetailView, RatesFullResolutionPixelsOfAJpegDecodedReduced) {
  cv::Mat photograph(1200, 1600, CV_8UC3);
  fillChecker(photograph, {0, 0, 1600, 1200}, 80, 160);
  const path jpeg = images.get() / "checker.jpg";
  ASSERT_TRUE(cv::imwrite(jpeg.string(), photograph, {cv::IMWRITE_JPEG_QUALITY, 100}));
  const auto rated = rate({jpeg});
  ASSERT_EQ(rated.size(), 1U);
  const json& detail = rated[0]["detail"];
  ASSERT_EQ(detail["windows"].size(), 3U);
  const float sharpness = SHARPNESS_SCALE * 80.0F / 255.0F;
  for (const json& window : detail["windows"]) {
    EXPECT_NEAR(window["score"].get<float>(), sharpness, 0.03F) << window;
    EXPECT_NEAR(boxOf(window["box"]).width, WINDOW / 1600.0F, 1e-6F);
    EXPECT_NEAR(boxOf(window["box"]).height, WINDOW / 1200.0F, 1e-6F);
  }
  EXPECT_FALSE(hasTag(rated[0], "Blurry")) << rated[0];
  EXPECT_FALSE(hasTag(rated[0], "Out of focus")) << rated[0];
}

// The sharp region lies in the upper right of the upright photograph, which the file stores
// turned a quarter (EXIF orientation 6): the subject's window is placed there in the upright
// photograph and its pixels decoded from where the file stores them.
TEST_F(VyrDetailView, PlacesAndCutsTheWindowsInTheUprightPhotograph) {
  cv::Mat upright(1600, 1200, CV_8UC3, cv::Scalar::all(128));
  const cv::Rect region(768, 64, 384, 384);
  fillSharpBlocks(upright, region);
  cv::Mat stored;
  cv::rotate(upright, stored, cv::ROTATE_90_COUNTERCLOCKWISE);
  const path jpeg = images.get() / "turned.jpg";
  writeJpegWithOrientation(jpeg, stored, 6);
  const auto rated = rate({jpeg});
  ASSERT_EQ(rated.size(), 1U);
  const json& windows = rated[0]["detail"]["windows"];
  ASSERT_GE(windows.size(), 1U);
  const cv::Rect2f subject = boxOf(windows[0]["box"]);
  const cv::Point2f middle((subject.x + subject.width / 2) * 1200,
                           (subject.y + subject.height / 2) * 1600);
  EXPECT_TRUE(cv::Rect2f(region).contains(middle)) << windows[0];
  EXPECT_GT(windows[0]["score"].get<float>(), 0.9F) << windows[0];
  EXPECT_EQ(boxOf(rated[0]["subject"]), subject);
}

// With faces, the subject is the largest face: the first window is centred on it and the
// subject's box is the face's.
TEST_F(VyrDetailView, CentresTheSubjectsWindowOnTheLargestFace) {
  VYR_SKIP_WITHOUT_SAMPLE_PHOTOGRAPHS();
  const auto rated = rate({samplePhotograph("messi5.jpg")});
  ASSERT_EQ(rated.size(), 1U);
  ASSERT_FALSE(rated[0]["faces"].empty()) << rated[0];
  cv::Rect2f largest;
  for (const json& face : rated[0]["faces"]) {
    if (boxOf(face["box"]).area() > largest.area()) {
      largest = boxOf(face["box"]);
    }
  }
  EXPECT_EQ(boxOf(rated[0]["subject"]), largest);
  const cv::Rect2f window = boxOf(rated[0]["detail"]["window"]);
  // Within a pixel of the face's middle (548 x 342 pixels), as far as the frame allows.
  EXPECT_NEAR(window.x + window.width / 2, largest.x + largest.width / 2, 1.0F / 548);
  EXPECT_NEAR(window.y + window.height / 2, largest.y + largest.height / 2, 1.0F / 342);
}

// Without faces searched for, the subject's window goes where the photograph shows most detail,
// as in a photograph without faces: here a region of strong, sharp blocks far from the face.
TEST_F(VyrDetailView, PlacesTheSubjectsWindowOnTheMostDetailedPlaceWithoutFaces) {
  VYR_SKIP_WITHOUT_SAMPLE_PHOTOGRAPHS();
  cv::Mat photograph;
  cv::resize(cv::imread(samplePhotograph("messi5.jpg").string()), photograph, cv::Size(1096, 684),
             0.0, 0.0, cv::INTER_CUBIC);
  const cv::Rect region(704, 0, 384, 320);
  for (int y = region.y; y < region.br().y; y += 64) {
    for (int x = region.x; x < region.br().x; x += 64) {
      const bool light = ((x - region.x) / 64 + (y - region.y) / 64) % 2 == 0;
      fillChecker(photograph, cv::Rect(x, y, 64, 64), light ? 200 : 0, light ? 255 : 55);
    }
  }
  const path file = images.get() / "face-and-detail.png";
  ASSERT_TRUE(cv::imwrite(file.string(), photograph));

  const auto withFaces = rate({file});
  ASSERT_EQ(withFaces.size(), 1U);
  ASSERT_FALSE(withFaces[0]["faces"].empty()) << withFaces[0];
  const cv::Rect2f face = boxOf(withFaces[0]["subject"]);
  EXPECT_FALSE(cv::Rect2f(region).contains(
      cv::Point2f((face.x + face.width / 2) * 1096, (face.y + face.height / 2) * 684)))
      << withFaces[0];

  const auto withoutFaces = rate({file}, {"--no-faces"});
  ASSERT_EQ(withoutFaces.size(), 1U);
  EXPECT_FALSE(withoutFaces[0].contains("faces")) << withoutFaces[0];
  const cv::Rect2f subject = boxOf(withoutFaces[0]["subject"]);
  EXPECT_EQ(subject, boxOf(withoutFaces[0]["detail"]["window"]));
  EXPECT_TRUE(cv::Rect2f(region).contains(cv::Point2f((subject.x + subject.width / 2) * 1096,
                                                      (subject.y + subject.height / 2) * 684)))
      << withoutFaces[0];
}

struct FocusCase {
  std::string name;
  bool sharpSubject;
  int blue;  // the tagger's blur is blue over 255, above 0.5 blurred
  bool blurry;
  bool outOfFocus;
};

class VyrSubjectFocus : public VyrDetailView, public testing::WithParamInterface<FocusCase> {};

// The subject is the most detailed region (there is no face); its window alone decides blur.
TEST_P(VyrSubjectFocus, JudgesBlurOnTheSubject) {
  const FocusCase& example = GetParam();
  cv::Mat photograph(600, 800, CV_8UC3, cv::Scalar::all(128));
  const cv::Rect region(448, 64, 256, 256);
  fillSharpBlocks(photograph, region);
  if (!example.sharpSubject) {
    cv::GaussianBlur(photograph(region), photograph(region), {0, 0}, 4.0);
  }
  std::vector<cv::Mat> channels;
  cv::split(photograph, channels);
  channels[0].setTo(example.blue);
  cv::merge(channels, photograph);
  const path png = images.get() / (example.name + ".png");
  writeImage(png, photograph);
  const auto rated = rate({png});
  ASSERT_EQ(rated.size(), 1U);
  EXPECT_EQ(hasTag(rated[0], "Blurry"), example.blurry) << rated[0];
  EXPECT_EQ(hasTag(rated[0], "Out of focus"), example.outOfFocus) << rated[0];
  const cv::Rect2f subject = boxOf(rated[0]["subject"]);
  const cv::Point2f middle((subject.x + subject.width / 2) * 800,
                           (subject.y + subject.height / 2) * 600);
  EXPECT_TRUE(cv::Rect2f(region).contains(middle)) << rated[0]["subject"];
  EXPECT_EQ(boxOf(rated[0]["detail"]["window"]), subject);
  EXPECT_NEAR(rated[0]["causes"]["blur"].get<float>(), example.blue / 255.0F, 0.01F);
}

INSTANTIATE_TEST_SUITE_P(
    SubjectAndFrame, VyrSubjectFocus,
    testing::Values(FocusCase{"SharpSubjectSharpFrame", true, 60, false, false},
                    FocusCase{"SharpSubjectBlurredBackground", true, 200, false, false},
                    FocusCase{"BlurredSubjectSharpFrame", false, 60, false, true},
                    FocusCase{"BlurredSubjectBlurredFrame", false, 200, true, false}),
    [](const testing::TestParamInfo<FocusCase>& info) { return info.param.name; });

// Lower than the window: the tagger's rating stands alone, with no detail and no subject.
TEST_F(VyrDetailView, KeepsTheTaggersRatingOfAPhotographSmallerThanTheWindow) {
  cv::Mat photograph(WINDOW - 1, 400, CV_8UC3);
  fillChecker(photograph, {0, 0, 400, WINDOW - 1}, 0, 255);
  const path png = images.get() / "small.png";
  writeImage(png, photograph);
  const auto rated = rate({png});
  ASSERT_EQ(rated.size(), 1U);
  EXPECT_FALSE(rated[0].contains("detail"));
  EXPECT_FALSE(rated[0].contains("subject"));
  // The mean blue value over 255; the sharp checkerboard would have raised it to 0.75.
  EXPECT_NEAR(rated[0]["score"].get<float>(), 127.5F / 255.0F, 0.01F);
}

}  // namespace
}  // namespace vyr::test
