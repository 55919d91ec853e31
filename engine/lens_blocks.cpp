/*
 * Stores copies of the correction blocks and reports changes by presence alone, without comparing
 * contents.
 */
#include "engine/lens_blocks.h"

namespace {

template <typename Block>
bool replaceBlock(std::optional<Block>& kept, const Block* block) {
  if (!block && !kept) return false;
  kept = block ? std::optional(*block) : std::nullopt;
  return true;
}

}  // namespace

bool LensBlocks::setProfileBlocks(const _LCP_DistortParams* warp,
                                  const _LCP_VignetteParams* vignette) {
  // Both calls finish before the results are joined; calling them inside the || could skip the
  // vignette.
  const bool warpChanged = replaceBlock(profileWarp_, warp);
  const bool vignetteChanged = replaceBlock(profileVignette_, vignette);
  return warpChanged || vignetteChanged;
}

bool LensBlocks::setCameraWarp(const _DNG_WarpData* warp) {
  return replaceBlock(cameraWarp_, warp);
}
