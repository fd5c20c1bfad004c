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

cv::Mat greyValues(const cv::Mat& guide) {
  cv::Mat grey;
  if (guide.channels() == 3) {
    cv::cvtColor(guide, grey, cv::COLOR_BGR2GRAY);
  } else {
    grey = guide;
  }
  cv::Mat values;
  grey.convertTo(values, CV_32F);
  return values;
}

// Each pixel's absolute difference to its 3 x 3 mean, of the grey guide, summed from the origin.
cv::Mat detailSums(const cv::Mat& guide) {
  const cv::Mat values = greyValues(guide);
  cv::Mat mean;
  cv::blur(values, mean, cv::Size(3, 3), cv::Point(-1, -1), cv::BORDER_REFLECT);
  cv::Mat sums;
  cv::integral(cv::abs(values - mean), sums, CV_64F);
  return sums;
}

int clampedStart(double start, int length, int window) {
  return std::clamp(static_cast<int>(std::lround(start)), 0, length - window);
}

// The gradient's size of the grey guide smoothed over a sixteenth of the window, summed from the
// origin: the photograph's structure at a scale that a miss of focus hardly changes, so that a
// subject is found where it is whether it is sharp or not.
cv::Mat structureSums(const cv::Mat& guide, const cv::Size& guideWindow) {
  const double sigma = std::max(1.0, std::min(guideWindow.width, guideWindow.height) / 16.0);
  cv::Mat smooth;
  cv::GaussianBlur(greyValues(guide), smooth, cv::Size(), sigma, sigma, cv::BORDER_REFLECT);
  cv::Mat dx;
  cv::Mat dy;
  cv::Sobel(smooth, dx, CV_32F, 1, 0, 3, 1.0, 0.0, cv::BORDER_REFLECT);
  cv::Sobel(smooth, dy, CV_32F, 0, 1, 3, 1.0, 0.0, cv::BORDER_REFLECT);
  cv::Mat size;
  cv::magnitude(dx, dy, size);
  cv::Mat sums;
  cv::integral(size, sums, CV_64F);
  return sums;
}

struct Candidate {
  cv::Rect window;
  double detail;
};

enum class Measure { DETAIL, STRUCTURE };

// Every window of the grid, in the photograph's pixels, with the detail (or structure) the guide
// shows in it, in row order.
std::vector<Candidate> candidates(const cv::Mat& guide, const cv::Size& imageSize,
                                  const cv::Size& window, Measure measure) {
  const double scaleX = static_cast<double>(guide.cols) / imageSize.width;
  const double scaleY = static_cast<double>(guide.rows) / imageSize.height;
  const int width = std::clamp(static_cast<int>(std::lround(window.width * scaleX)), 1, guide.cols);
  const int height =
      std::clamp(static_cast<int>(std::lround(window.height * scaleY)), 1, guide.rows);
  const cv::Mat sums = measure == Measure::DETAIL ? detailSums(guide)
                                                  : structureSums(guide, {width, height});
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

// The subject's window without a face: where the photograph's structure is strongest (the first
// largest in row order); the toolkit's choice where the guide shows none.
cv::Rect subjectWindow(const cv::Mat& guide, const cv::Size& imageSize, const cv::Size& window,
                       const std::optional<cv::Point2f>& subject) {
  const cv::Rect fallback =
      algorithms::tagging::qualityDetailWindow(guide, imageSize, window, subject);
  if (subject) {
    return fallback;
  }
  const Candidate* best = nullptr;
  const std::vector<Candidate> grid = candidates(guide, imageSize, window, Measure::STRUCTURE);
  for (const Candidate& candidate : grid) {
    if (candidate.detail > 0.0 && (best == nullptr || candidate.detail > best->detail)) {
      best = &candidate;
    }
  }
  return best == nullptr ? fallback : best->window;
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
  taken.push_back(subjectWindow(guide, imageSize, window, subject));
  const std::vector<Candidate> grid = candidates(guide, imageSize, window, Measure::DETAIL);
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
