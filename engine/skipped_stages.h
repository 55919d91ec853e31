#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// Stages a render can go without when they fail on its image. A render that skips one says so
// here, so a test or the command line can tell an image made without a stage from one made
// with it.
enum class SkippedStage : uint8_t {
  DngOpcodeList3,
  LensCorrections,
};

using SkippedStages = std::vector<SkippedStage>;

std::string_view skippedStageName(SkippedStage stage);
