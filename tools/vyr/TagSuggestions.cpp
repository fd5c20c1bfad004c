/*
 * Ranks known names by how few byte edits separate them from a mistyped one. Both sides are
 * lowercased before they are compared, but the names returned keep their own spelling. Candidates
 * beyond a reach that grows with the typed name are dropped, and the rest are sorted and cut to
 * the requested count.
 */
#include "TagSuggestions.hpp"

#include <algorithm>
#include <cctype>
#include <utility>

namespace vyr::host {

namespace {

std::string lowerCase(std::string text) {
  // The parameter is unsigned because std::tolower is undefined for negative values other than
  // EOF, which bytes above 127 become where char is signed.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char character) {
    return static_cast<char>(std::tolower(character));
  });
  return text;
}

// Levenshtein distance: insertions, deletions and substitutions of one byte each.
std::size_t editDistance(const std::string& from, const std::string& to) {
  std::vector<std::size_t> previous(to.size() + 1);
  std::vector<std::size_t> current(to.size() + 1);
  for (std::size_t column = 0; column <= to.size(); ++column) {
    previous[column] = column;
  }
  for (std::size_t row = 1; row <= from.size(); ++row) {
    current[0] = row;
    for (std::size_t column = 1; column <= to.size(); ++column) {
      const std::size_t substitution =
          previous[column - 1] + (from[row - 1] == to[column - 1] ? 0 : 1);
      current[column] = std::min({previous[column] + 1, current[column - 1] + 1, substitution});
    }
    // The finished row becomes the previous one, so the result is read from there; with an empty
    // `from` it is still the first row, giving to.size().
    std::swap(previous, current);
  }
  return previous[to.size()];
}

}  // namespace

std::vector<std::string> nearestNames(const std::string& name,
                                      const std::vector<std::string>& names, std::size_t count) {
  const std::string wanted = lowerCase(name);
  // A 5-byte name gets a reach of 2, a 12-byte one 4.
  const std::size_t reach = std::max<std::size_t>(2, wanted.size() / 3);
  std::vector<std::pair<std::size_t, std::string>> near;
  for (const std::string& candidate : names) {
    const std::size_t distance = editDistance(wanted, lowerCase(candidate));
    if (distance <= reach) {
      near.emplace_back(distance, candidate);
    }
  }
  // A name equal but for case is the one meant.
  if (std::any_of(near.begin(), near.end(), [](const auto& entry) { return entry.first == 0; })) {
    near.erase(std::remove_if(near.begin(), near.end(),
                              [](const auto& entry) { return entry.first != 0; }),
               near.end());
  }
  // Stable, so names at equal distance keep the order they have in `names`.
  std::stable_sort(near.begin(), near.end(),
                   [](const auto& left, const auto& right) { return left.first < right.first; });
  std::vector<std::string> nearest;
  for (std::size_t index = 0; index < near.size() && index < count; ++index) {
    nearest.push_back(near[index].second);
  }
  return nearest;
}

}  // namespace vyr::host
