#include "engine/processor_colors.h"

#include <utility>

#include "color/icc_builders.h"
#include "color/transform_plan.h"

namespace {

// The mixer's source profile is an input profile, its working one a display profile.
constexpr int32_t kInputProfileClass = 1;
constexpr int32_t kDisplayProfileClass = 0;
constexpr float kLinearGamma = 1.0f;

}  // namespace

ProcessorColors::ProcessorColors(std::function<const IccProfile*()> internalRgbProfile)
    : lcmsContext(cmsCreateContext(nullptr, nullptr)) {
  world.internalUltraGamutRGB_Profile = std::move(internalRgbProfile);
}

ProcessorColors::~ProcessorColors() = default;

bool ProcessorColors::buildFixedProfiles() {
  create_lab_v4_profile(&world.labProfile);
  create_identity_linear_profile(&world.monochromeMixerSrcRawProfile, kInputProfileClass,
                                 kLinearGamma);
  create_identity_linear_profile(&world.monochromeMixerWorkingRawProfile, kDisplayProfileClass,
                                 kLinearGamma);
  return create_xyz_v4_profile(&world.xyzProfile) == 0;
}

void ProcessorColors::dropTransforms() {
  inColorTransform.reset();
  interColorTransform.reset();
  interColorTransform2.reset();
  outColorTransform.reset();
  needsColorTransformSetup = true;
}
