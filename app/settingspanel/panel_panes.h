#pragma once

class QVSettingsController;

// Gives the controller every pane's controls, actions and refresh steps, then shows the edited
// settings in them.
void addPanelPanes(QVSettingsController& controller);
