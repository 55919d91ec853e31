#pragma once

class PresetsPane;
class QVImageWindowController;

// The settings panel's preset commands in the image window's Settings menu: copying, pasting
// onto the selected images, saving as a preset and the camera default. They run the panel's own
// routines.
void addPanelSettingsCommands(QVImageWindowController& window, PresetsPane& pane);
