#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// Stages the render road calls but this build does not have yet. A render that needs one
// skips it and says so here, so a test or the command line can tell an image made without a
// stage from one made with it.
enum class SkippedStage : uint8_t {
  DngOpcodeList3,
  LensCorrections,
};

using SkippedStages = std::vector<SkippedStage>;

std::string_view skipped_stage_name(SkippedStage stage);
