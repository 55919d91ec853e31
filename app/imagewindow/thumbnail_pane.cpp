/*
 * Looks up a thumbnail pane height for a menu tag; an unknown tag shares the medium case's 132.
 */
#include "app/imagewindow/thumbnail_pane.h"

namespace thumbnail_pane {

int heightForTag(int32_t tag) {
  switch (tag) {
    case kSmallTag:
      return 112;
    case kLargeTag:
      return 164;
    case kSmallestTag:
      return kMinHeight;
    case kLargestTag:
      return kMaxHeight;
    case kMediumTag:
    default:
      return 132;
  }
}

}  // namespace thumbnail_pane
