#pragma once

#include "app/base/menu_validation.h"
#include "settings/preference_names.h"

namespace foundation {
class UserDefaults;
}


// The application's own menu items as the preferences and the open image show them.
AppMenuState appMenuState(const foundation::UserDefaults& defaults, bool hasCurrentDocument);

// Chooses how the preview is scaled; a change is stored and announced with
// kPreviewOptionsChangedNotification, choosing the method in use does nothing.
void setPreviewScaling(foundation::UserDefaults& defaults, bool nearestNeighbour);
