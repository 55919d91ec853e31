#pragma once

class QVSettingsController;

// The pairs the panel's table binds to a field of the settings: each gets its range, the shared
// pair action (its undo step named by the row) and its part of the refresh.
void addBoundPairs(QVSettingsController& controller);
