// Writes the small files that declare huge images, with which a run's memory was once bounded
// per image only: a 16-bit TIFF of 16384 x 16384 pixels, a WebP of 16383 x 16383 and a PNG of
// 16000 x 16000, each compressed to a few megabytes at most, COUNT copies of each; with DIVISOR,
// their sides divided by it, for a machine that cannot spare the memory to write them whole.
//
// Usage: vyr_crafted_images FOLDER COUNT [DIVISOR]

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

namespace {

void writeCopies(const std::filesystem::path& folder, const std::string& name, const cv::Mat& image,
                 const std::vector<int>& parameters, int count) {
  const std::filesystem::path first = folder / ("0-" + name);
  if (!cv::imwrite(first.string(), image, parameters)) {
    throw std::runtime_error("cannot write " + first.string());
  }
  for (int copy = 1; copy < count; ++copy) {
    std::filesystem::copy_file(first, folder / (std::to_string(copy) + "-" + name),
                               std::filesystem::copy_options::overwrite_existing);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::cerr << "usage: vyr_crafted_images FOLDER COUNT [DIVISOR]\n";
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const int count = std::atoi(argv[2]);
  const int divisor = argc == 4 ? std::max(1, std::atoi(argv[3])) : 1;
  std::filesystem::create_directories(folder);
  // A gentle gradient, so that no decoder can take a shortcut for a flat picture.
  const auto picture = [divisor](int fullSide, int type) {
    const int side = fullSide / divisor;
    cv::Mat image(side, side, type);
    const double top = type == CV_16UC3 ? 65535.0 : 255.0;
    for (int row = 0; row < side; ++row) {
      image.row(row).setTo(cv::Scalar::all(top * row / side));
    }
    return image;
  };
  writeCopies(folder, "tall.tif", picture(16384, CV_16UC3),
              {cv::IMWRITE_TIFF_COMPRESSION, 8 /* deflate */}, count);
  writeCopies(folder, "wide.webp", picture(16383, CV_8UC3), {cv::IMWRITE_WEBP_QUALITY, 101}, count);
  writeCopies(folder, "large.png", picture(16000, CV_8UC3), {cv::IMWRITE_PNG_COMPRESSION, 9},
              count);
  return 0;
}
