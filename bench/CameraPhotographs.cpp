// Support program of bench/rate_library.sh: makes camera-size copies of sample photographs,
// and decodes a library with plain OpenCV on a given number of threads, the reference that
// rating is measured against.
//
//   vyr_camera_photographs copies COUNT WIDTH HEIGHT OUTPUT_FOLDER SOURCE...
//   vyr_camera_photographs ppm-copies COUNT WIDTH HEIGHT OUTPUT_FOLDER SOURCE...
//   vyr_camera_photographs progressive-copies COUNT WIDTH HEIGHT OUTPUT_FOLDER SOURCE...
//   vyr_camera_photographs decode JOBS FOLDER
//   vyr_camera_photographs decode-reduced JOBS FOLDER LONGER SHORTER
//   vyr_camera_photographs laplacian JOBS FOLDER
//   vyr_camera_photographs brisque JOBS FOLDER
//
// `decode` reads every file whole with cv::imread; `decode-reduced` reads them as the host
// does, reduced as far as they still cover LONGER x SHORTER. Uncompressed PPM copies let a
// benchmark hold a photograph's full-size pixels without a decoder of its own. `laplacian` and
// `brisque` are the plain scripts a photographer might run instead of rating: each file decoded
// whole, then the variance of its Laplacian, or OpenCV's BRISQUE score with the model OpenCV
// ships.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/quality/qualitybrisque.hpp>

#include "decode/ImageDecoder.hpp"
#include "decode/ImageFileDiscovery.hpp"
#include "rating/ParallelRating.hpp"

namespace {

enum class CopyKind { JPEG, PROGRESSIVE_JPEG, PPM };

int makeCopies(int count, int width, int height, const std::filesystem::path& output,
               const std::vector<std::filesystem::path>& sources, CopyKind kind) {
  std::filesystem::create_directories(output);
  std::vector<cv::Mat> originals;
  for (const auto& source : sources) {
    originals.push_back(cv::imread(source.string(), cv::IMREAD_COLOR));
    if (originals.back().empty()) {
      std::fprintf(stderr, "cannot read %s\n", source.c_str());
      return 1;
    }
  }
  std::atomic<int> next{0};
  std::vector<std::thread> workers;
  for (unsigned int worker = 0; worker < std::thread::hardware_concurrency(); ++worker) {
    workers.emplace_back([&] {
      for (int copy = next++; copy < count; copy = next++) {
        const cv::Mat& original = originals[static_cast<std::size_t>(copy) % originals.size()];
        cv::Mat large;
        cv::resize(original, large, cv::Size(width, height), 0.0, 0.0, cv::INTER_CUBIC);
        char name[32];
        std::snprintf(name, sizeof name, "photo-%04d.%s", copy,
                      kind == CopyKind::PPM ? "ppm" : "jpg");
        std::vector<int> parameters;
        if (kind != CopyKind::PPM) {
          parameters = {cv::IMWRITE_JPEG_QUALITY, 92, cv::IMWRITE_JPEG_PROGRESSIVE,
                        kind == CopyKind::PROGRESSIVE_JPEG ? 1 : 0};
        }
        cv::imwrite((output / name).string(), large, parameters);
      }
    });
  }
  for (auto& worker : workers) {
    worker.join();
  }
  return 0;
}

using Decoder = std::function<cv::Mat(const std::filesystem::path&)>;

int decode(unsigned int jobs, const std::filesystem::path& folder, const Decoder& decoder) {
  const auto files = vyr::host::findImageFiles({folder});
  std::size_t failed = 0;
  const auto start = std::chrono::steady_clock::now();
  vyr::host::rateInOrder(
      files, jobs,
      [&decoder] {
        return vyr::host::FileRater([&decoder](const std::filesystem::path& file) {
          if (decoder(file).empty()) {
            throw std::runtime_error("cannot decode");
          }
          return vyr::host::Rating{};
        });
      },
      [&failed](const vyr::host::FileRating& outcome) { failed += outcome.rating ? 0 : 1; });
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%zu %.3f\n", files.size() - failed, seconds);
  return failed == 0 ? 0 : 1;
}

double laplacianVariance(const cv::Mat& image) {
  cv::Mat grey;
  cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
  cv::Mat laplacian;
  cv::Laplacian(grey, laplacian, CV_64F);
  cv::Scalar mean;
  cv::Scalar deviation;
  cv::meanStdDev(laplacian, mean, deviation);
  return deviation[0] * deviation[0];
}

// OpenCV's own BRISQUE model, as Debian installs it.
constexpr const char* BRISQUE_MODEL = "/usr/share/opencv4/quality/brisque_model_live.yml";
constexpr const char* BRISQUE_RANGE = "/usr/share/opencv4/quality/brisque_range_live.yml";

// A score per file, decoded whole; the score itself is thrown away, only its cost counts.
Decoder scoredWith(double (*score)(const cv::Mat&)) {
  return [score](const std::filesystem::path& file) {
    cv::Mat image = cv::imread(file.string(), cv::IMREAD_COLOR);
    if (!image.empty() && !(score(image) >= 0.0)) {
      std::fprintf(stderr, "no score for %s\n", file.c_str());
    }
    return image;
  };
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const std::map<std::string, CopyKind> copyKinds = {
      {"copies", CopyKind::JPEG},
      {"progressive-copies", CopyKind::PROGRESSIVE_JPEG},
      {"ppm-copies", CopyKind::PPM}};
  if (arguments.size() >= 5 && copyKinds.count(arguments[0]) != 0) {
    return makeCopies(std::stoi(arguments[1]), std::stoi(arguments[2]), std::stoi(arguments[3]),
                      arguments[4], {arguments.begin() + 5, arguments.end()},
                      copyKinds.at(arguments[0]));
  }
  if (arguments.size() == 3 && arguments[0] == "decode") {
    return decode(static_cast<unsigned int>(std::stoul(arguments[1])), arguments[2],
                  [](const std::filesystem::path& file) {
                    return cv::imread(file.string(), cv::IMREAD_COLOR);
                  });
  }
  if (arguments.size() == 5 && arguments[0] == "decode-reduced") {
    const cv::Size leastSize(std::stoi(arguments[3]), std::stoi(arguments[4]));
    return decode(static_cast<unsigned int>(std::stoul(arguments[1])), arguments[2],
                  [leastSize](const std::filesystem::path& file) {
                    return vyr::host::decodeImage(file, leastSize);
                  });
  }
  if (arguments.size() == 3 && arguments[0] == "laplacian") {
    return decode(static_cast<unsigned int>(std::stoul(arguments[1])), arguments[2],
                  scoredWith(laplacianVariance));
  }
  if (arguments.size() == 3 && arguments[0] == "brisque") {
    return decode(static_cast<unsigned int>(std::stoul(arguments[1])), arguments[2],
                  scoredWith([](const cv::Mat& image) {
                    return cv::quality::QualityBRISQUE::compute(image, BRISQUE_MODEL,
                                                                BRISQUE_RANGE)[0];
                  }));
  }
  std::fprintf(
      stderr,
      "usage: %s copies|progressive-copies|ppm-copies COUNT WIDTH HEIGHT OUTPUT_FOLDER SOURCE...\n"
      "       %s decode JOBS FOLDER\n"
      "       %s decode-reduced JOBS FOLDER LONGER SHORTER\n"
      "       %s laplacian|brisque JOBS FOLDER\n",
      argv[0], argv[0], argv[0], argv[0]);
  return 2;
}
