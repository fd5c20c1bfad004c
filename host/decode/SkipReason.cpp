/*
 * Turns each skip reason into its fixed output text.
 */
#include "SkipReason.hpp"

namespace vyr::host {

std::string_view skipReasonName(SkipReason reason) {
  switch (reason) {
    case SkipReason::NOT_AN_IMAGE:
      return "not an image";
    case SkipReason::UNREADABLE:
      return "unreadable";
    case SkipReason::UNSUPPORTED_FORMAT:
      return "unsupported format";
    case SkipReason::HIDDEN:
      return "hidden";
    case SkipReason::ALREADY_INCLUDED:
      return "already included";
  }
  // Reached only by a value outside the enumerators, since every one of them returns above.
  return "unreadable";
}

}  // namespace vyr::host
