#include "engine/skipped_stages.h"

std::string_view skipped_stage_name(SkippedStage stage) {
  switch (stage) {
    case SkippedStage::DngOpcodeList3:
      return "DNG opcode list 3";
    case SkippedStage::LensCorrections:
      return "lens corrections";
  }
  return "unknown stage";
}
