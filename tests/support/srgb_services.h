#pragma once

#include "engine/processor_services.h"
#include "platform/icc/icc_profile.h"

namespace test_support {

// Processor services whose output and sRGB profiles are both sRGB.
class SrgbServices : public ProcessorServices {
 public:
  IccProfileHandle globalOutputProfile() override { return icc_profile_retain(srgb_.get()); }
  const IccProfile* sRGB_Profile() override { return srgb_.get(); }

 private:
  IccProfileHandle srgb_ = icc_profile_create_srgb();
};

}  // namespace test_support
