#pragma once

#include <string>
#include <vector>

namespace vyr::host {

/// The names nearest to a name that is not among them, for "did you mean": the names equal but
/// for case when there are any, else the names within a few edits of it (case ignored; at most
/// a third of its length, at least two), nearest first, at most `count` in all.
std::vector<std::string> nearestNames(const std::string& name,
                                      const std::vector<std::string>& names, std::size_t count = 3);

}  // namespace vyr::host
