#pragma once

#include <filesystem>
#include <functional>
#include <vector>

#include "FileRating.hpp"

namespace vyr::host {

/// Rates one file; throws when it cannot.
using FileRater = std::function<Rating(const std::filesystem::path&)>;

/// Rates `files` on `jobs` worker threads (at most one per file) and hands every outcome to
/// `deliver` on the calling thread, in the order of `files`, as soon as it and all outcomes
/// before it are known. Each worker gets its own rater, made by `makeRater` on the calling
/// thread before any worker starts, so that a failure to set one up is thrown from here. A
/// rater's exception becomes the error of that file's outcome; the other files go on.
void rateInOrder(const std::vector<std::filesystem::path>& files, unsigned int jobs,
                 const std::function<FileRater()>& makeRater,
                 const std::function<void(const FileRating&)>& deliver);

}  // namespace vyr::host
