/*
 * Sorts photographs into groups of similar shots and names one pick in each. Frames with a visual
 * hash and a capture time are grouped along the time line, those with a hash alone by comparing
 * hashes, and a frame without a hash stays by itself. The three kinds never mix. Groups hold
 * indices into the caller's frames, and these lead the results back to the input order.
 */
#include "BurstGrouping.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <numeric>
#include <unordered_map>

#include <xxhash.h>

#include "VisualHash.hpp"

namespace vyr::host {

namespace {

using Group = std::vector<std::size_t>;

// Both sides must have a hash, which groupFrames sees to by sorting out the frames without one.
int nearestDistance(const std::vector<BurstFrame>& frames, const Group& group, std::size_t frame) {
  int nearest = std::numeric_limits<int>::max();
  for (const std::size_t member : group) {
    nearest =
        std::min(nearest, hashDistance(*frames[member].visualHash, *frames[frame].visualHash));
  }
  return nearest;
}

// Frames with a time and a hash, in the order they were taken.
std::vector<Group> groupsInTime(const std::vector<BurstFrame>& frames,
                                std::vector<std::size_t> timed, const GroupingSettings& settings) {
  // The sort is stable so that frames with equal times keep the caller's order.
  std::stable_sort(timed.begin(), timed.end(), [&frames](std::size_t first, std::size_t second) {
    return *frames[first].captureTime < *frames[second].captureTime;
  });
  std::vector<Group> groups;
  // The groups whose latest frame may still be followed by one within the window.
  std::vector<std::size_t> open;
  for (const std::size_t frame : timed) {
    const double time = *frames[frame].captureTime;
    // A group's last member is its latest, as frames arrive in time order. The window runs from
    // that member, not from the first: with 2 seconds, similar frames at 0, 1.5 and 3 form one
    // group. Times only rise, so a closed group can never reopen.
    open.erase(std::remove_if(open.begin(), open.end(),
                              [&](std::size_t group) {
                                const double latest = *frames[groups[group].back()].captureTime;
                                return time - latest > settings.timeWindowSeconds;
                              }),
               open.end());
    std::optional<std::size_t> joined;
    // One above the limit lets the strict comparison accept the limit itself: with 10, a distance
    // of 10 joins and 11 does not. On a tie the group opened earlier wins.
    int best = settings.hashDistance + 1;
    for (const std::size_t group : open) {
      const int distance = nearestDistance(frames, groups[group], frame);
      if (distance < best) {
        best = distance;
        joined = group;
      }
    }
    if (joined) {
      groups[*joined].push_back(frame);
    } else {
      open.push_back(groups.size());
      groups.push_back({frame});
    }
  }
  return groups;
}

// Frames with a hash but no time: single linkage, each group listed in the order given.
std::vector<Group> groupsBySimilarity(const std::vector<BurstFrame>& frames,
                                      const std::vector<std::size_t>& untimed,
                                      const GroupingSettings& settings) {
  std::vector<std::size_t> parent(untimed.size());
  std::iota(parent.begin(), parent.end(), 0);
  const auto root = [&parent](std::size_t index) {
    while (parent[index] != index) {
      // Points each visited entry at its grandparent, which keeps later walks short.
      index = parent[index] = parent[parent[index]];
    }
    return index;
  };
  const auto join = [&parent, &root](std::size_t first, std::size_t second) {
    const std::size_t firstRoot = root(first);
    const std::size_t secondRoot = root(second);
    // The smaller index becomes the root; if both roots are the same, nothing changes.
    parent[std::max(firstRoot, secondRoot)] = std::min(firstRoot, secondRoot);
  };
  // Frames of one hash (copies of one file) always join; every pair of distinct hashes is then
  // compared, side by side so that a large library's stay in the cache.
  std::unordered_map<std::uint64_t, std::size_t> firstOfHash;
  std::vector<std::uint64_t> hashes;
  std::vector<std::size_t> holders;
  for (std::size_t index = 0; index < untimed.size(); ++index) {
    const std::uint64_t hash = *frames[untimed[index]].visualHash;
    const auto [found, added] = firstOfHash.emplace(hash, index);
    if (added) {
      hashes.push_back(hash);
      holders.push_back(index);
    } else {
      join(found->second, index);
    }
  }
  for (std::size_t first = 0; first < hashes.size(); ++first) {
    for (std::size_t second = first + 1; second < hashes.size(); ++second) {
      // Links chain: with a limit of 6 and distances A to B 5, B to C 5 and A to C 9, all three
      // end up together.
      if (hashDistance(hashes[first], hashes[second]) <= settings.hashDistance) {
        join(holders[first], holders[second]);
      }
    }
  }
  std::vector<Group> groups;
  std::vector<std::optional<std::size_t>> groupOfRoot(untimed.size());
  for (std::size_t index = 0; index < untimed.size(); ++index) {
    // Groups are numbered when their first frame is met, so they come out in the order of those
    // frames.
    auto& group = groupOfRoot[root(index)];
    if (!group) {
      group = groups.size();
      groups.emplace_back();
    }
    groups[*group].push_back(untimed[index]);
  }
  return groups;
}

// A frame less sharp than this share of its group's sharpest frame is soft. Shaken frames of a
// burst keep less than a tenth of the sharpest frame's sharpness; sharp ones, reframed or
// exposed otherwise, more than a third.
constexpr double SOFT_SHARE = 0.25;

// A keepable frame beats one that is not, and the score decides between equals. If no frame is
// keepable, the best score still wins, so every group has a pick.
std::size_t pickOf(const std::vector<BurstFrame>& frames, const Group& group) {
  double sharpest = 0.0;
  for (const std::size_t frame : group) {
    sharpest = std::max(sharpest, frames[frame].sharpness.value_or(0.0));
  }
  const auto keepable = [&frames, sharpest](std::size_t frame) {
    // A frame without a measured sharpness is never soft. If the sharpest has 100, a frame of 20
    // is soft and one of 30 is not.
    const bool soft = frames[frame].sharpness && *frames[frame].sharpness < SOFT_SHARE * sharpest;
    return !frames[frame].flawed && !soft;
  };
  const auto better = [&frames, &keepable](std::size_t candidate, std::size_t best) {
    if (keepable(candidate) != keepable(best)) {
      return keepable(candidate);
    }
    // Strictly greater, so the earlier frame of the group keeps the pick on a tie.
    return frames[candidate].score > frames[best].score;
  };
  std::size_t pick = group.front();
  for (const std::size_t frame : group) {
    if (better(frame, pick)) {
      pick = frame;
    }
  }
  return pick;
}

}  // namespace

std::string groupId(const std::string& key) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx",
                static_cast<unsigned long long>(XXH3_64bits(key.data(), key.size())));
  // The padding to 16 digits keeps leading zeros, so the id is always the first 12 hexadecimal
  // digits.
  return std::string(text, 12);
}

std::vector<GroupMembership> groupFrames(const std::vector<BurstFrame>& frames,
                                         const GroupingSettings& settings) {
  std::vector<std::size_t> timed;
  std::vector<std::size_t> untimed;
  std::vector<Group> groups;
  for (std::size_t frame = 0; frame < frames.size(); ++frame) {
    if (!frames[frame].visualHash) {
      groups.push_back({frame});
    } else if (frames[frame].captureTime) {
      timed.push_back(frame);
    } else {
      untimed.push_back(frame);
    }
  }
  for (std::vector<Group> found :
       {groupsInTime(frames, timed, settings), groupsBySimilarity(frames, untimed, settings)}) {
    groups.insert(groups.end(), found.begin(), found.end());
  }
  std::vector<GroupMembership> memberships(frames.size());
  for (const Group& group : groups) {
    // The id comes from the group's first frame, the earliest for timed groups, so it changes when
    // another frame takes that place.
    const std::string id = groupId(frames[group.front()].key);
    const std::size_t pick = pickOf(frames, group);
    for (const std::size_t frame : group) {
      // Each frame is in exactly one group, so every entry is filled once, at the frame's own
      // index.
      memberships[frame] = {id, frame == pick, group.size()};
    }
  }
  return memberships;
}

}  // namespace vyr::host
