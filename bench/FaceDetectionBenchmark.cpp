// The host's face search on the photographs of bench/face-photographs.json, whose faces are
// marked by hand: faces found and missed, false faces on photographs without people, how often
// the eyes are judged as marked; then the time per image of each step on one core.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <vyr/vyr.hpp>

#include "faces/EyeOpennessMeter.hpp"
#include "faces/FaceSegmenter.hpp"
#include "faces/HaarFaceDetection.hpp"
#include "faces/NeuralFaceDetector.hpp"

namespace {

namespace nni = vyr::algorithms::neural_net_interface;

// VYR_SOURCE_DIR has to be a string literal, since it is joined to its neighbour by the
// preprocessor's literal concatenation. The closing slash matters: model names are appended to it
// directly.
const std::string MODELS = VYR_SOURCE_DIR "/models/mediapipe/";
const char* const CASCADE = "/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml";

// The threshold of the default host configuration.
float eyesClosedThreshold() {
  // Read at the first call and kept, because the printing loops ask for it once per face and once
  // per row. A missing file or key throws here instead of leaving a zero threshold.
  static const float threshold = [] {
    std::ifstream stream(VYR_SOURCE_DIR "/data/vyr-host.json");
    return nlohmann::json::parse(stream).at("eyesClosed").at("threshold").get<float>();
  }();
  return threshold;
}

// The name serves twice: as the stem of the .xml and .bin files of one model and, in Networks, as
// the factory's key, so "face-landmarks" loads face-landmarks.xml and face-landmarks.bin.
vyr::algorithms::misc::NeuralNetworkParameters parameters(const std::string& name) {
  vyr::algorithms::misc::NeuralNetworkParameters::Fields fields(
      nni::InferenceEngine::INTEL, MODELS + name + ".xml", MODELS + name + ".bin",
      vyr::algorithms::misc::ResizeMethod::PLAIN, vyr::algorithms::misc::ColorSpace::BGR);
  // One core: one stream of one thread.
  fields.threadConfiguration =
      nni::ThreadConfiguration(nni::IntelThreadConfigurationType::STREAMS, 1, false);
  return vyr::algorithms::misc::NeuralNetworkParameters(fields);
}

// The factory is declared first, so that it is destroyed last, after the struct's own references
// to the networks are gone.
struct Networks {
  vyr::algorithms::misc::NeuralNetFactory factory;
  std::shared_ptr<nni::NeuralNet> fullRange;
  std::shared_ptr<nni::NeuralNet> shortRange;
  std::shared_ptr<nni::NeuralNet> mesh;
  std::shared_ptr<nni::NeuralNet> eye;
  Networks() {
    // The order counts: the lookups below go by index, so a name inserted in the middle would hand
    // a detector the wrong model.
    const std::vector<std::string> names = {"face-detection-full-range",
                                            "face-detection-short-range", "face-landmarks",
                                            "iris-landmarks"};
    std::map<std::string, vyr::algorithms::misc::NeuralNetworkParameters> map;
    for (const auto& name : names) {
      map.emplace(name, parameters(name));
    }
    // The factory must know the parameters before it is asked for a network by name.
    factory.setParameterMap(map);
    fullRange = factory.getNeuralNet(names[0], true);
    shortRange = factory.getNeuralNet(names[1], true);
    mesh = factory.getNeuralNet(names[2], true);
    eye = factory.getNeuralNet(names[3], true);
  }
};

// Built at the first call and shared by the evaluation and the timed benchmarks. The benchmarks
// call it ahead of their loops, so loading the models is not part of the measured time.
Networks& networks() {
  static Networks instance;
  return instance;
}

// The box must be in the same coordinates as a FaceReport's box, as matches() compares the two
// without scaling.
struct MarkedFace {
  cv::Rect2f box;
  bool eyesClosed;
};

struct Photograph {
  std::string file;
  cv::Mat image;
  std::vector<MarkedFace> faces;
};

struct Photographs {
  std::vector<Photograph> withPeople;
  std::vector<Photograph> withoutPeople;
};

// A relative path names a photograph of a registry package, which
// scripts/fetch_calibration_photographs.py fetches from bench/face-photographs-fetched.tsv.
std::string photographPath(const std::string& file) {
  // The name must not be empty, as front() is undefined on an empty string. An absolute path is
  // used as it stands; "a/b.jpg" becomes build/calibration-photographs/a/b.jpg in the source
  // folder.
  return file.front() == '/' ? file : VYR_SOURCE_DIR "/build/calibration-photographs/" + file;
}

cv::Mat readPhotograph(const std::string& file) {
  cv::Mat image = cv::imread(photographPath(file));
  // imread reports a failure by an empty image, not by an exception. Throwing here stops the run
  // before any counts are printed, so the totals cannot come from a partial set.
  if (image.empty()) {
    throw std::runtime_error("cannot read " + photographPath(file) +
                             " (fetched ones: scripts/fetch_calibration_photographs.py "
                             "bench/face-photographs-fetched.tsv)");
  }
  return image;
}

// Decodes every photograph up front and holds them all in memory, so that each detector variant is
// evaluated on the same pixels without reading the files again.
Photographs readPhotographs() {
  std::ifstream stream(VYR_SOURCE_DIR "/bench/face-photographs.json");
  const auto document = nlohmann::json::parse(stream);
  Photographs photographs;
  for (const auto& entry : document.at("withPeople")) {
    Photograph photograph{entry.at("file"), readPhotograph(entry.at("file")), {}};
    for (const auto& face : entry.at("faces")) {
      const auto& box = face.at("box");
      // The JSON array is x, y, width, height, the order of cv::Rect2f. Any value of "eyes" other
      // than "closed" counts as open.
      photograph.faces.push_back(
          {{box[0].get<float>(), box[1].get<float>(), box[2].get<float>(), box[3].get<float>()},
           face.at("eyes") == "closed"});
    }
    // Copying a Photograph copies the header of its cv::Mat only; the pixels stay shared.
    photographs.withPeople.push_back(photograph);
  }
  for (const auto& file : document.at("withoutPeople")) {
    photographs.withoutPeople.push_back({file, readPhotograph(file), {}});
  }
  return photographs;
}

// The host searches the tagger's cover resize of the image: 384 x 256 or 256 x 384 at least,
// the aspect ratio kept.
cv::Mat coverOf(const cv::Mat& image) {
  // A square image counts as landscape.
  const bool landscape = image.cols >= image.rows;
  // The larger of the two ratios makes both sides reach their minimum. For 4000 x 3000 they are
  // 0.096 and 0.0853, so 0.096 is taken and the cover is 384 x 288; the smaller would leave the
  // height at 341 x 256, short of the width.
  const double scale =
      std::max((landscape ? 384.0 : 256.0) / image.cols, (landscape ? 256.0 : 384.0) / image.rows);
  cv::Mat cover;
  // Area averaging avoids aliasing when shrinking, cubic interpolation is for enlarging. Rounding,
  // not truncating, keeps a product such as 383.9999 from losing a pixel of the minimum.
  cv::resize(image, cover,
             cv::Size(static_cast<int>(std::lround(image.cols * scale)),
                      static_cast<int>(std::lround(image.rows * scale))),
             0, 0, scale < 1.0 ? cv::INTER_AREA : cv::INTER_CUBIC);
  return cover;
}

// A marked face is found when a detection's centre lies in its box.
bool matches(const vyr::host::FaceReport& detection, const MarkedFace& marked) {
  // Rect::contains includes the left and top edges but not the right and bottom ones: in a box
  // from 100 with width 50, a centre at 150 is outside.
  const cv::Point2f centre(detection.box.x + detection.box.width / 2,
                           detection.box.y + detection.box.height / 2);
  return marked.box.contains(centre);
}

// The faces the host reports for an image, as its face segmenter finds them.
std::vector<vyr::host::FaceReport> search(vyr::host::FaceSegmenter& segmenter,
                                          const cv::Mat& image) {
  // The segmenter gets both the original, through the wrapper, and the cover made from it. The
  // wrapper is new for each search, so one variant cannot profit from images cached for another.
  vyr::algorithms::misc::ImageWrapper wrapper(image);
  return segmenter.segment(wrapper, coverOf(image));
}

// How many of the faces judged "Eyes closed" are marked closed (precision) and how many of the
// faces marked closed are judged so (recall), for thresholds around the configured one: a false
// "Eyes closed" makes a photographer throw a good frame away, so the threshold is chosen for
// precision first.
void printEyesClosedThresholds(const std::string& name,
                               const std::vector<std::pair<float, bool>>& measured) {
  std::printf("  %s: \"Eyes closed\" by threshold (%zu faces with eyes measured)\n", name.c_str(),
              measured.size());
  // Counting in whole hundredths gives exactly the 13 thresholds 0.10, 0.12 to 0.34, with no
  // rounding error adding up from row to row.
  for (int hundredths = 10; hundredths <= 34; hundredths += 2) {
    const float threshold = static_cast<float>(hundredths) / 100.0F;
    int judgedClosed = 0, rightlyClosed = 0, markedClosed = 0;
    // Only found faces with measured eyes are in the list, so the recall here leaves out faces the
    // detector missed. With openness 0.18 marked closed and 0.19 marked open, the row 0.20 gives
    // precision 1 of 2 and recall 1 of 1.
    for (const auto& [openness, closed] : measured) {
      judgedClosed += openness < threshold ? 1 : 0;
      rightlyClosed += openness < threshold && closed ? 1 : 0;
      markedClosed += closed ? 1 : 0;
    }
    // The tolerance of 0.005 absorbs float rounding and is below half the step of 0.02, so at most
    // one row is marked as configured; a configured 0.15 would mark none.
    std::printf("    %.2f%s: precision %d of %d, recall %d of %d\n", static_cast<double>(threshold),
                std::abs(threshold - eyesClosedThreshold()) < 0.005F ? " (configured)" : "",
                rightlyClosed, judgedClosed, rightlyClosed, markedClosed);
  }
}

// Compares one variant's detections with the marks in both directions: each marked face looks for
// a detection, then each detection for a marked face. Misses and wrong judgements are printed as
// they occur, the totals after them.
void evaluate(const std::string& name, vyr::host::FaceSegmenter& segmenter,
              const Photographs& photographs, bool eyes) {
  // The more open eye of each found face with its eyes measured, and whether they are marked
  // closed.
  std::vector<std::pair<float, bool>> measured;
  int marked = 0, found = 0, unmarked = 0, falseFaces = 0, falsePhotographs = 0;
  // Per marked state (open, closed): faces whose eyes were judged as marked, judged otherwise,
  // and found without eyes measured.
  int eyesRight[2] = {0, 0}, eyesWrong[2] = {0, 0}, eyesUnmeasured[2] = {0, 0};
  for (const Photograph& photograph : photographs.withPeople) {
    const auto detections = search(segmenter, photograph.image);
    for (const MarkedFace& face : photograph.faces) {
      ++marked;
      // The first matching detection is taken and not used up, so one detection can count as found
      // for two marked faces whose boxes overlap.
      const auto hit =
          std::find_if(detections.begin(), detections.end(),
                       [&](const vyr::host::FaceReport& d) { return matches(d, face); });
      if (hit == detections.end()) {
        std::printf("  %s: missed a face in %s\n", name.c_str(), photograph.file.c_str());
        continue;
      }
      ++found;
      if (!eyes) {
        continue;
      }
      const auto& openness = hit->eyes;
      const int state = face.eyesClosed ? 1 : 0;
      if (openness) {
        // The more open eye decides, so a face is judged closed only when both eyes are below the
        // threshold: at 0.20, openness 0.05 and 0.30 is judged open, as in a wink.
        measured.emplace_back(std::max(openness->right, openness->left), face.eyesClosed);
      }
      if (!openness) {
        ++eyesUnmeasured[state];
      } else if ((std::max(openness->right, openness->left) < eyesClosedThreshold()) ==
                 face.eyesClosed) {
        ++eyesRight[state];
      } else {
        ++eyesWrong[state];
        std::printf("  %s: eyes marked %s judged otherwise (openness %.3f, %.3f) in %s\n",
                    name.c_str(), face.eyesClosed ? "closed" : "open",
                    static_cast<double>(openness->right), static_cast<double>(openness->left),
                    photograph.file.c_str());
      }
    }
    for (const vyr::host::FaceReport& detection : detections) {
      // Several detections inside one marked box all match it, so a duplicate raises neither the
      // found count nor this one.
      if (std::none_of(photograph.faces.begin(), photograph.faces.end(),
                       [&](const MarkedFace& face) { return matches(detection, face); })) {
        ++unmarked;
      }
    }
  }
  for (const Photograph& photograph : photographs.withoutPeople) {
    // Nobody is in these photographs, so each detection is a false face. Faces and photographs are
    // counted apart, to tell many errors in one picture from single errors in many.
    const auto count = static_cast<int>(search(segmenter, photograph.image).size());
    falseFaces += count;
    if (count > 0) {
      ++falsePhotographs;
      std::printf("  %s: %d false face(s) in %s\n", name.c_str(), count, photograph.file.c_str());
    }
  }
  std::printf(
      "%-34s found %d of %d marked faces (%d other detections); %d false faces in %d of %zu "
      "photographs without people",
      name.c_str(), found, marked, unmarked, falseFaces, falsePhotographs,
      photographs.withoutPeople.size());
  if (eyes) {
    std::printf(
        "; open eyes as marked %d, not %d, unmeasured %d; closed eyes as marked %d, not %d, "
        "unmeasured %d",
        eyesRight[0], eyesWrong[0], eyesUnmeasured[0], eyesRight[1], eyesWrong[1],
        eyesUnmeasured[1]);
  }
  std::printf("\n");
  if (eyes) {
    printEyesClosedThresholds(name, measured);
  }
}

void printEvaluation() {
  const Photographs photographs = readPhotographs();
  Networks& nets = networks();
  // Both meters must outlive the loop below, because the variants and their segmenters receive
  // plain pointers to them.
  const vyr::host::EyeOpennessMeter meshEyes(nets.mesh);
  const vyr::host::EyeOpennessMeter eyes(nets.mesh, nets.eye);
  // Keeps OpenCV's own work on one thread, to go with the single-threaded networks. The setting is
  // global to the process.
  cv::setNumThreads(1);
  // Each variant holds a function that makes its detector, not the detector itself, because the
  // segmenter takes it over as a unique_ptr. A null eyes pointer means that eyes are not measured,
  // and evaluate() is then told to skip their counts.
  const struct {
    std::string name;
    std::function<std::unique_ptr<vyr::host::FaceDetector>()> detector;
    const vyr::host::EyeOpennessMeter* eyes;
  } variants[] = {
      {"full-range network with face mesh and eye network",
       [&] { return std::make_unique<vyr::host::NeuralFaceDetector>(nets.fullRange); }, &eyes},
      {"full-range network with face mesh alone",
       [&] { return std::make_unique<vyr::host::NeuralFaceDetector>(nets.fullRange); }, &meshEyes},
      {"full-range network alone",
       [&] { return std::make_unique<vyr::host::NeuralFaceDetector>(nets.fullRange); }, nullptr},
      {"short-range network with face mesh",
       [&] { return std::make_unique<vyr::host::NeuralFaceDetector>(nets.shortRange); }, &eyes},
      {"Haar cascade", [&] { return vyr::host::loadHaarFaceDetector(CASCADE); }, nullptr},
  };
  for (const auto& variant : variants) {
    vyr::host::FaceSegmenter segmenter("faces", variant.detector(), variant.eyes);
    evaluate(variant.name, segmenter, photographs, variant.eyes != nullptr);
  }
}

// The host decodes a camera-size JPEG reduced, to about this size.
cv::Mat decodedPhotograph() {
  cv::Mat image = cv::imread("/usr/share/doc/opencv-doc/examples/data/messi5.jpg");
  // At 1500 x 1000 the scale in coverOf is 0.256 for both sides, so the cover is exactly the 384 x
  // 256 given in the benchmarks' names.
  cv::resize(image, image, cv::Size(1500, 1000), 0, 0, cv::INTER_CUBIC);
  return image;
}

// The detector and the cover are made ahead of the loop, so only detect() is timed, without
// decoding or resizing.
void fullRangeDetection(benchmark::State& state) {
  cv::setNumThreads(1);
  vyr::host::NeuralFaceDetector detector(networks().fullRange);
  const cv::Mat image = coverOf(decodedPhotograph());
  for (auto _ : state) {
    benchmark::DoNotOptimize(detector.detect(image));
  }
}
BENCHMARK(fullRangeDetection)
    ->Name("faces/full-range network, 384x256 cover")
    ->Unit(benchmark::kMillisecond);

void shortRangeDetection(benchmark::State& state) {
  cv::setNumThreads(1);
  vyr::host::NeuralFaceDetector detector(networks().shortRange);
  const cv::Mat image = coverOf(decodedPhotograph());
  for (auto _ : state) {
    benchmark::DoNotOptimize(detector.detect(image));
  }
}
BENCHMARK(shortRangeDetection)
    ->Name("faces/short-range network, 384x256 cover")
    ->Unit(benchmark::kMillisecond);

// The eyes of one face: the face mesh, and with the argument 1 the eye network on each eye
// after it (the default configuration).
void eyeMeasurement(benchmark::State& state) {
  cv::setNumThreads(1);
  vyr::host::NeuralFaceDetector detector(networks().fullRange);
  // Without the argument 1 the eye network is null and the meter works from the face mesh alone,
  // so the difference between the two runs is the cost of the eye network.
  const vyr::host::EyeOpennessMeter eyes(networks().mesh,
                                         state.range(0) == 1 ? networks().eye : nullptr);
  const cv::Mat image = decodedPhotograph();
  const auto faces = detector.detect(coverOf(image));
  // The loop reads faces.front(), which is undefined on an empty list, so the benchmark ends with
  // an error instead of a time.
  if (faces.empty()) {
    state.SkipWithError("no face found");
    return;
  }
  for (auto _ : state) {
    // One face is measured per iteration, however many were found, so the time reads as a cost per
    // face; finding the face is not in it.
    benchmark::DoNotOptimize(eyes.measure(image, faces.front()));
  }
}
BENCHMARK(eyeMeasurement)
    ->Name("faces/eyes of one face (1: with the eye network)")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

void haarDetection(benchmark::State& state) {
  cv::setNumThreads(1);
  const auto detector = vyr::host::loadHaarFaceDetector(CASCADE);
  const cv::Mat image = coverOf(decodedPhotograph());
  for (auto _ : state) {
    benchmark::DoNotOptimize(detector->detect(image));
  }
}
BENCHMARK(haarDetection)->Name("faces/Haar cascade, 384x256 cover")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Runs after Initialize has taken its flags out of argv, and whatever benchmark filter was
  // given. An exception from it, such as an unreadable photograph, ends the program before
  // anything is timed.
  printEvaluation();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
