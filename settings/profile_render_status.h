#pragma once

#include <cstdint>

// What a camera-profile render answers.
enum class ProfileRenderStatus : int32_t {
  kProfileRenderDone = 0,
  kProfileRenderFailed = -1,
  kProfileRenderCancelled = -9999,  // stopped through the cancel flag
};
using enum ProfileRenderStatus;
