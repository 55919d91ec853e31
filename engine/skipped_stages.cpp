/*
 * Turns a skipped render stage into readable text, with a fallback for unlisted values.
 */
#include "engine/skipped_stages.h"

std::string_view skippedStageName(SkippedStage stage) {
  switch (stage) {
    case SkippedStage::DngOpcodeList3:
      return "DNG opcode list 3";
    case SkippedStage::LensCorrections:
      return "lens corrections";
  }
  return "unknown stage";
}
