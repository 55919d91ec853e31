/*
 * Reads the application menu's state from the user defaults and writes the preview scaling choice
 * back to them, posting a notification after a real change.
 */
#include "app/imagewindow/application_commands.h"

#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"

namespace {
constexpr const char* kSendOpenEventsToBatchKey = "SendOpenEventsToBatch";
}  // namespace

AppMenuState appMenuState(const foundation::UserDefaults& defaults, bool hasCurrentDocument) {
  return {hasCurrentDocument, defaults.bool_for_key(kSendOpenEventsToBatchKey),
          defaults.bool_for_key(kNearestNeighbourScalingKey)};
}

void setPreviewScaling(foundation::UserDefaults& defaults, bool nearestNeighbour) {
  if (defaults.bool_for_key(kNearestNeighbourScalingKey) == nearestNeighbour) return;
  defaults.set(kNearestNeighbourScalingKey, nearestNeighbour);
  // Posted after the value is stored, so an observer that reads the defaults now finds the new
  // choice.
  foundation::NotificationCenter::default_center().post(kPreviewOptionsChangedNotification);
}
