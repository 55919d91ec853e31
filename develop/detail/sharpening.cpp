#include "develop/detail/sharpening.h"

#include "settings/qv_settings.h"
#include "settings/settings_codes.h"

SharpeningStage SharpeningStage::from_settings(const QVSettings& s,
                                               const SharpeningStage& previous) {
  SharpeningStage p = previous;
  const int32_t type = s.sharpenType();
  p.sharpenType = sharpenTypeKnown(type) ? type : kSharpenNone;
  switch (type) {
    case kSharpenHybrid:
      p.hybridBlurS = s.sharpenHybridBlurAmount();
      p.hybridSharpenS = s.sharpenHybridSharpenAmount();
      break;
    case kSharpenUnsharpMask:
      p.usmRadiusS = s.sharpenUSMRadius();
      p.usmAmount = s.sharpenUSMAmount() * 0.01f;
      p.usmThreshold = s.sharpenUSMThreshold() * 64.0f;
      break;
    case kSharpenDifferenceOfGaussians:
      p.dogRadius1S = s.sharpenDoGRadius1();
      p.dogRadius2S = s.sharpenDoGRadius2();
      p.dogAmount = s.sharpenDoGAmount() * 0.01f;
      break;
    case kSharpenRichardsonLucy:
      p.rldeconRadiusS = s.sharpenRLDeconvolutionRadius();
      p.rldeconIterations = s.sharpenRLDeconvolutionIterations();
      break;
    case kSharpenHighPass:
      p.highPassType = s.sharpenHighPassType();
      p.highPassRadiusS = s.sharpenHighPassRadius();
      p.highPassAmount = s.sharpenHighPassAmount() / 100.0f;
      break;
    case kSharpenReveal:
      p.revealType = s.sharpenRevealType();
      p.revealRadiusS = s.sharpenRevealRadius();
      p.revealEdgeDetail = s.sharpenRevealEdgeDetail() / 100.0f;
      p.revealMicroDetail = s.sharpenRevealMicroDetail() / 25.0f;
      break;
    default:
      break;
  }
  p.clarityType = s.clarityType();
  p.clarityAmount = s.clarityAmount() / 100.0f;
  p.edgeMaskType = s.edgeMaskType();
  p.edgeMaskAmount = s.edgeMaskAmount() / 100.0f;
  return p;
}
