// The application's side as the benchmarks give it to the engine.
#pragma once

#include <filesystem>

#include "engine/processor_services.h"
#include "platform/foundation/user_defaults.h"
#include "platform/icc/icc_profile.h"

namespace bench {

// What a fresh installation has: the application's registered preference defaults, its
// internal working profile and sRGB output.
class BenchServices : public ProcessorServices {
 public:
  explicit BenchServices(const std::filesystem::path& preferences);
  foundation::UserDefaults& userDefaults() override { return defaults_; }
  const IccProfile* internalUltraGamutRGB_Profile() override { return internal_.get(); }
  IccProfileHandle globalOutputProfile() override { return icc_profile_retain(srgb_.get()); }
  const IccProfile* sRGB_Profile() override { return srgb_.get(); }

 private:
  foundation::UserDefaults defaults_;
  IccProfileHandle internal_;
  IccProfileHandle srgb_ = icc_profile_create_srgb();
};

}  // namespace bench
