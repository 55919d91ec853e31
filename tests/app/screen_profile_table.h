#pragma once

#include <map>
#include <memory>

#include <lcms2.h>

#include "app/imagewindow/screen_profile_watch.h"
#include "platform/icc/lcms_handles.h"

namespace app_test {

// Screens whose profiles the test sets; a screen it has not set has none.
class ScreenProfileTable : public ScreenProfileSource {
 public:
  void set(int screen, const IccProfile* profile) {
    profiles_[screen] = profile ? icc_profile_retain(profile) : nullptr;
  }
  IccProfileHandle screenProfile(int screen) override {
    ++asked;
    const auto found = profiles_.find(screen);
    return found == profiles_.end() || !found->second ? nullptr
                                                      : icc_profile_retain(found->second.get());
  }
  int asked = 0;

 private:
  std::map<int, IccProfileHandle> profiles_;
};

// A display whose tone curve is straight, with sRGB's primaries: an sRGB frame shows on it
// with every mid-tone changed.
inline IccProfileHandle linear_display_profile() {
  cmsCIExyY white;
  cmsWhitePointFromTemp(&white, 6504);
  const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
  cmsToneCurve* straight = cmsBuildGamma(nullptr, 1.0);
  cmsToneCurve* curves[3] = {straight, straight, straight};
  const LcmsProfileHandle lcms(cmsCreateRGBProfile(&white, &primaries, curves));
  cmsFreeToneCurve(straight);
  return icc_profile_create_from_lcms(lcms.get());
}

}  // namespace app_test
