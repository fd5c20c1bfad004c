#pragma once

#include <cstddef>
#include <map>
#include <string>

namespace vyr::host {

/// What a run did, for its last line: how many photographs were rated (and how fast), how many
/// were taken unchanged from the results store, and how many could not be rated, by reason.
class RunSummary {
 public:
  /// A photograph with a rating, made now or taken from the store.
  void succeeded() { ++succeededCount; }
  /// How many of them were taken unchanged from the store.
  void setUnchanged(std::size_t count) { unchangedCount = count; }
  /// A failed file; reasons that differ only in their detail in parentheses count as one.
  void failed(const std::string& reason);

  /// "vyr: rated 12 photographs in 3.4 s (3.5 per second); 2 not rated: 1 does not exist, 1 is
  /// empty", with "N unchanged in the store" when some were taken from the store.
  std::string text(double seconds) const;

 private:
  std::size_t succeededCount = 0;
  std::size_t unchangedCount = 0;
  std::map<std::string, std::size_t> failures;
};

}  // namespace vyr::host
