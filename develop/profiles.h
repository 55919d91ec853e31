#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class DngCameraProfileModel;
class QVSettings;

// The colour profiles the settings choose, one row each. Profiles are kept as their bytes:
// equal bytes make the same transforms, and a row never points at a profile that may be gone.
// The profile objects themselves stay in the processor's colour world.

// The input profile: the kind, the profile chosen for it (empty: the custom primaries) and the
// DNG camera profile the settings carry. What an image brings is resolved by the processor.
struct InputProfileStage {
  int32_t kind = 0;  // an input profile kind (settings/settings_codes.h)
  std::vector<uint8_t> profile;
  std::array<float, 9> customPrimaries{};  // red, green, blue, white x and y; then the gamma
  std::shared_ptr<DngCameraProfileModel> dngCameraProfile;

  static InputProfileStage from_settings(const QVSettings& settings);
  bool operator==(const InputProfileStage&) const = default;
};

// The chroma variant and its master: both, or neither when one of them is missing.
struct ChromaVariantStage {
  std::vector<uint8_t> variant;
  std::vector<uint8_t> master;

  static ChromaVariantStage from_settings(const QVSettings& settings);
  bool operator==(const ChromaVariantStage&) const = default;
};

// The working space; empty when the output profile is the working space.
struct WorkingProfileStage {
  std::vector<uint8_t> profile;

  static WorkingProfileStage from_settings(const QVSettings& settings);
  bool operator==(const WorkingProfileStage&) const = default;
};
