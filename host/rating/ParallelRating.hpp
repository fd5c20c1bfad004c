#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <vector>

#include "FileRating.hpp"

namespace vyr::host {

/// Rates one file; throws when it cannot.
using FileRater = std::function<Rating(const std::filesystem::path&)>;

/// The most images rated at once that a run may ask for: beyond it every worker's own face
/// search and engine requests cost more memory than the cores can use.
inline constexpr unsigned int MAXIMUM_JOBS = 1024;

/// The number of workers `rateInOrder` runs for `fileCount` files with `jobs`: at most one
/// per file, at least one.
unsigned int workerCount(unsigned int jobs, std::size_t fileCount);

/// Rates `files` on `jobs` worker threads (at most one per file) and hands every outcome to
/// `deliver` on the calling thread, in the order of `files`, as soon as it and all outcomes
/// before it are known. Each worker gets its own rater, made by `makeRater` before any file is
/// rated; the raters are made at once on threads of their own, so `makeRater` must be safe to
/// call concurrently. A failure to make one is thrown from here and no file is rated. A
/// rater's exception becomes the error of that file's outcome; the other files go on. An
/// exception of `deliver` stops the workers after the files they hold and is thrown from here.
void rateInOrder(const std::vector<std::filesystem::path>& files, unsigned int jobs,
                 const std::function<FileRater()>& makeRater,
                 const std::function<void(const FileRating&)>& deliver);

}  // namespace vyr::host
