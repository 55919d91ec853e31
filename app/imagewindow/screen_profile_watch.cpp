/*
 * Fetches the profile of the window's screen afresh at each relevant event and passes it to the
 * callback; only the screen number is remembered.
 */
#include "app/imagewindow/screen_profile_watch.h"

#include <utility>

ScreenProfileWatch::ScreenProfileWatch(ScreenProfileSource& source,
                                       std::function<void(IccProfileHandle)> changed)
    : source_(source), changed_(std::move(changed)) {}

void ScreenProfileWatch::windowMovedToScreen(int screen) {
  // Set before the callback, so windowScreen() already gives the new screen there.
  screen_ = screen;
  changed_(source_.screenProfile(screen));
}

void ScreenProfileWatch::screenProfileChanged(int screen) {
  if (screen == screen_) changed_(source_.screenProfile(screen));
}
