#include "DetailWindows.hpp"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>
#include <vyr/algorithms/tagging/QualityWindow.hpp>

namespace vyr::host {

namespace {

// The starts of a window along one side, a quarter window apart, and the far end.
std::vector<int> gridStarts(int length, int window) {
  std::vector<int> starts;
  const int step = std::max(1, window / 4);
  for (int start = 0; start < length - window; start += step) {
    starts.push_back(start);
  }
  starts.push_back(std::max(0, length - window));
  return starts;
}

// Each pixel's absolute difference to its 3 x 3 mean, of the grey guide, summed from the origin.
cv::Mat detailSums(const cv::Mat& guide) {
  cv::Mat grey;
  if (guide.channels() == 3) {
    cv::cvtColor(guide, grey, cv::COLOR_BGR2GRAY);
  } else {
    grey = guide;
  }
  cv::Mat values;
  grey.convertTo(values, CV_32F);
  cv::Mat mean;
  cv::blur(values, mean, cv::Size(3, 3), cv::Point(-1, -1), cv::BORDER_REFLECT);
  cv::Mat sums;
  cv::integral(cv::abs(values - mean), sums, CV_64F);
  return sums;
}

int clampedStart(double start, int length, int window) {
  return std::clamp(static_cast<int>(std::lround(start)), 0, length - window);
}

struct Candidate {
  cv::Rect window;
  double detail;
};

// Every window of the grid, in the photograph's pixels, with the detail the guide shows in it,
// in row order.
std::vector<Candidate> candidates(const cv::Mat& guide, const cv::Size& imageSize,
                                  const cv::Size& window) {
  const double scaleX = static_cast<double>(guide.cols) / imageSize.width;
  const double scaleY = static_cast<double>(guide.rows) / imageSize.height;
  const int width = std::clamp(static_cast<int>(std::lround(window.width * scaleX)), 1, guide.cols);
  const int height =
      std::clamp(static_cast<int>(std::lround(window.height * scaleY)), 1, guide.rows);
  const cv::Mat sums = detailSums(guide);
  std::vector<Candidate> result;
  for (const int y : gridStarts(guide.rows, height)) {
    for (const int x : gridStarts(guide.cols, width)) {
      const double sum = sums.at<double>(y + height, x + width) - sums.at<double>(y, x + width) -
                         sums.at<double>(y + height, x) + sums.at<double>(y, x);
      result.push_back(
          {{clampedStart(x / scaleX, imageSize.width, window.width),
            clampedStart(y / scaleY, imageSize.height, window.height), window.width, window.height},
           sum});
    }
  }
  return result;
}

bool overlapsAny(const cv::Rect& window, const std::vector<cv::Rect>& taken) {
  return std::any_of(taken.begin(), taken.end(),
                     [&window](const cv::Rect& other) { return !(window & other).empty(); });
}

}  // namespace

std::vector<cv::Rect> placeDetailWindows(const cv::Mat& guide, const cv::Size& imageSize,
                                         const cv::Size& window,
                                         const std::optional<cv::Point2f>& subject,
                                         unsigned int count) {
  std::vector<cv::Rect> taken;
  if (count == 0) {
    return taken;
  }
  taken.push_back(algorithms::tagging::qualityDetailWindow(guide, imageSize, window, subject));
  const std::vector<Candidate> grid = candidates(guide, imageSize, window);
  while (taken.size() < count) {
    const Candidate* best = nullptr;
    for (const Candidate& candidate : grid) {
      if ((best == nullptr || candidate.detail > best->detail) &&
          !overlapsAny(candidate.window, taken)) {
        best = &candidate;
      }
    }
    if (best == nullptr) {
      break;
    }
    taken.push_back(best->window);
  }
  return taken;
}

}  // namespace vyr::host
