#pragma once

#include "engine/processor_services.h"
#include "platform/icc/icc_profile.h"

namespace ui_app_test {

// Previews in sRGB, with no profile catalogue behind them.
class SrgbOnly : public ProcessorServices {
  IccProfileHandle profile_ = icc_profile_create_srgb();

 public:
  const IccProfile* globalOutputProfile() override { return profile_.get(); }
  const IccProfile* sRGB_Profile() override { return globalOutputProfile(); }
};

}  // namespace ui_app_test
