#pragma once

#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <vector>

#include "rating/FileRating.hpp"

namespace vyr::host {

/// The camera RAW files among `files` that have a JPEG file of the same name beside them (a
/// camera's RAW+JPEG pair: "DSC_0001.NEF" and "DSC_0001.JPG", extensions in any case), each
/// with its JPEG file, which must be among `files` too.
std::map<std::filesystem::path, std::filesystem::path> rawJpegPairs(
    const std::vector<std::filesystem::path>& files);

/// Rates each pair once: the first of a pair's two files to be rated rates, the other is handed
/// the same rating, or the same failure, when it is ready. Used from the rating workers at once.
class PairedRatings {
 public:
  explicit PairedRatings(std::map<std::filesystem::path, std::filesystem::path> pairs);

  /// The JPEG file whose pixels rate `file`: its own for a JPEG file of a pair, its partner's
  /// for a RAW file of one; none for a file of no pair.
  const std::filesystem::path* pairedJpeg(const std::filesystem::path& file) const;

  /// The rating of the pair of JPEG file `jpeg`: `rate`'s, run once for the pair.
  Rating rateOnce(const std::filesystem::path& jpeg, const std::function<Rating()>& rate);

 private:
  std::map<std::filesystem::path, std::filesystem::path> jpegOf;
  std::mutex mutex;  // guards ratings
  std::map<std::filesystem::path, std::shared_future<Rating>> ratings;
};

}  // namespace vyr::host
