#include "RawJpegPairs.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "decode/ImageFormats.hpp"

namespace vyr::host {

namespace {

bool isJpegName(const std::filesystem::path& file) {
  const std::string extension = lowerCase(file.extension().string());
  return extension == ".jpg" || extension == ".jpeg";
}

// By extension only: the pairs are found before any file is read.
bool isCameraRawName(const std::filesystem::path& file) {
  const std::string format = formatNameOfExtension(lowerCase(file.extension().string()));
  return format == "camera RAW" || format == "DNG";
}

}  // namespace

std::map<std::filesystem::path, std::filesystem::path> rawJpegPairs(
    const std::vector<std::filesystem::path>& files) {
  std::map<std::filesystem::path, std::filesystem::path> pairs;
  // Most libraries hold no RAW file, and a map of every JPEG file of a large one takes a good
  // part of the time before its first row.
  if (std::none_of(files.begin(), files.end(), isCameraRawName)) {
    return pairs;
  }
  // The JPEG files by folder and name without extension, in lower case.
  std::map<std::filesystem::path, std::filesystem::path> jpegByStem;
  for (const auto& file : files) {
    if (isJpegName(file)) {
      jpegByStem.emplace(file.parent_path() / lowerCase(file.stem().string()), file);
    }
  }
  for (const auto& file : files) {
    if (isCameraRawName(file)) {
      const auto jpeg = jpegByStem.find(file.parent_path() / lowerCase(file.stem().string()));
      if (jpeg != jpegByStem.end()) {
        pairs.emplace(file, jpeg->second);
      }
    }
  }
  return pairs;
}

PairedRatings::PairedRatings(std::map<std::filesystem::path, std::filesystem::path> pairs) {
  for (auto& [raw, jpeg] : pairs) {
    jpegOf.emplace(jpeg, jpeg);
    jpegOf.emplace(raw, std::move(jpeg));
  }
}

const std::filesystem::path* PairedRatings::pairedJpeg(const std::filesystem::path& file) const {
  const auto found = jpegOf.find(file);
  return found == jpegOf.end() ? nullptr : &found->second;
}

Rating PairedRatings::rateOnce(const std::filesystem::path& jpeg,
                               const std::function<Rating()>& rate) {
  std::promise<Rating> promise;
  std::shared_future<Rating> rating;
  bool first = false;
  {
    const std::lock_guard<std::mutex> lock(mutex);
    auto [entry, inserted] = ratings.try_emplace(jpeg);
    if (inserted) {
      entry->second = promise.get_future().share();
    }
    rating = entry->second;
    first = inserted;
  }
  // The other file of the pair waits on a worker that is rating, never on one that waits.
  if (first) {
    try {
      promise.set_value(rate());
    } catch (...) {
      promise.set_exception(std::current_exception());
    }
  }
  return rating.get();
}

}  // namespace vyr::host
