#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include <QAbstractNativeEventFilter>

#include "app/imagewindow/screen_profile_watch.h"

struct xcb_connection_t;

// The screens' profiles as the X server holds them on its root window: `_ICC_PROFILE` for the
// first screen, `_ICC_PROFILE_n` for screen n. While it lives it watches the root window and
// reports each change of one of them through `changed`. Without X11 (Wayland, offscreen) no
// screen has a profile and nothing is reported.
class X11ScreenProfiles : public ScreenProfileSource, public QAbstractNativeEventFilter {
 public:
  explicit X11ScreenProfiles(std::function<void(int screen)> changed);
  ~X11ScreenProfiles() override;
  X11ScreenProfiles(const X11ScreenProfiles&) = delete;
  X11ScreenProfiles& operator=(const X11ScreenProfiles&) = delete;

  // Null also when the property is not a valid profile, or too large to be one.
  IccProfileHandle screenProfile(int screen) override;
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  // The property's atom for `screen`, asked of the server once.
  uint32_t atomOf(int screen);

  std::function<void(int)> changed_;
  xcb_connection_t* connection_ = nullptr;
  uint32_t root_ = 0;
  std::map<int, uint32_t> atoms_;
};
