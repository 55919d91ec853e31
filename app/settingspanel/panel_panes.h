#pragma once

#include <memory>

class PanelProfiles;
class QVSettingsController;

// Gives the controller every pane's controls, actions and refresh steps, then shows the edited
// settings in them. `profiles` fills the profile popups.
void addPanelPanes(QVSettingsController& controller, std::shared_ptr<PanelProfiles> profiles);
