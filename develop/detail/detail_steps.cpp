#include "develop/detail/detail_steps.h"

#include "develop/detail/clarity.h"
#include "develop/detail/sharpen_lightness.h"
#include "settings/settings_codes.h"

namespace {

// The method and radii a render at the facts' detail scale uses.
SharpeningStage render_sharpening(const SharpeningStage& sharpening, const RenderFacts& facts) {
  return preview_sharpening(sharpening, facts.detailScale, facts.highDensityDisplay);
}

}  // namespace

void sharpening_steps(const SharpeningStage& sharpening, const RenderFacts& facts,
                      RenderSteps& steps) {
  if (facts.detailScale <= 0) return;
  if (!sharpenTypeKnown(sharpening.sharpenType)) {
    steps.fail("Sharpening failed", kSharpenTypeInvalid);
    return;
  }
  const SharpeningStage scaled = render_sharpening(sharpening, facts);
  if (!sharpening_runs(scaled)) return;
  const SharpenView view{static_cast<float>(facts.detailScale), facts.monoSharpenPreview};
  steps.inPlace("Sharpening failed", [scaled, view](const ImageBuffer& image) {
    return sharpen_lightness(image, scaled, view);
  });
}

void clarity_steps(const SharpeningStage& sharpening, const RenderFacts& facts,
                   RenderSteps& steps) {
  if (facts.detailScale <= 0 || sharpening.clarityAmount == 0 ||
      sharpening_runs(render_sharpening(sharpening, facts)))
    return;
  steps.inPlace("Clarity failed", [type = sharpening.clarityType, amount = sharpening.clarityAmount,
                                   scale = static_cast<float>(facts.detailScale)](
                                      const ImageBuffer& image) {
    return apply_clarity_stage(image, type, amount, scale);
  });
}
