#pragma once

#include <functional>

#include "platform/icc/icc_profile.h"

// Where the screens' colour profiles come from: the X server's properties in the application,
// a table of the test's own in tests. Screens are numbered as the application lists them.
class ScreenProfileSource {
 public:
  virtual ~ScreenProfileSource() = default;
  // Null when the screen has no profile (it is taken as sRGB).
  virtual IccProfileHandle screenProfile(int screen) = 0;
};

// Follows the profile of the screen the image window is on: when that screen's profile changes,
// or the window moves to another screen, `changed` gets the profile now in force.
class ScreenProfileWatch {
 public:
  ScreenProfileWatch(ScreenProfileSource& source, std::function<void(IccProfileHandle)> changed);

  void windowMovedToScreen(int screen);
  // Changes on screens the window is not on pass unseen.
  void screenProfileChanged(int screen);
  int windowScreen() const { return screen_; }

 private:
  ScreenProfileSource& source_;
  std::function<void(IccProfileHandle)> changed_;
  int screen_ = 0;
};
