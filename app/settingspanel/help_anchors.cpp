#include "app/settingspanel/help_anchors.h"

#include <utility>

namespace {

using Anchor = std::pair<std::string_view, std::string_view>;

constexpr Anchor kFieldAnchors[] = {
    {"brightnessHighlightsText", "helpAnchor_brightness"},
    {"brightnessMidtonesText", "helpAnchor_brightness"},
    {"brightnessShadowsText", "helpAnchor_brightness"},
    {"shadowsText", "helpAnchor_shadows"},
    {"highlightsText", "helpAnchor_highlights"},
    {"contrastText", "helpAnchor_contrast"},
    {"exposureText", "helpAnchor_exposure"},
    {"fillLightText", "helpAnchor_fillLight"},
    {"highlightRecoveryText", "helpAnchor_highlightRecovery"},
    {"shadowFineTuneText", "helpAnchor_shadowFineTune"},
    {"saturationText", "helpAnchor_saturation"},
    {"vibranceText", "helpAnchor_vibrance"},
    {"hueText", "helpAnchor_hue"},
    {"clarityAmountText", "helpAnchor_clarity"},
    {"sharpenHSWidthText", "helpAnchor_hybridSharpen"},
    {"sharpenHSStrengthText", "helpAnchor_hybridSharpen"},
    {"sharpenUSMRadiusText", "helpAnchor_usmSharpen"},
    {"sharpenUSMAmountText", "helpAnchor_usmSharpen"},
    {"sharpenUSMThresholdText", "helpAnchor_usmSharpen"},
    {"sharpenDoGRadius1Text", "helpAnchor_dogSharpen"},
    {"sharpenDoGRadius2Text", "helpAnchor_dogSharpen"},
    {"sharpenDoGAmountText", "helpAnchor_dogSharpen"},
    {"sharpenRLDeconvolutionRadiusText", "helpAnchor_rlSharpen"},
    {"sharpenRLDeconvolutionIterationsText", "helpAnchor_rlSharpen"},
    {"sharpenHighPassRadiusText", "helpAnchor_highPassSharpen"},
    {"sharpenHighPassAmountText", "helpAnchor_highPassSharpen"},
    {"sharpenRevealRadiusText", "helpAnchor_revealSharpen"},
    {"sharpenRevealEdgeDetailText", "helpAnchor_revealSharpen"},
    {"sharpenRevealMicroDetailText", "helpAnchor_revealSharpen"},
    {"edgeMaskAmountText", "helpAnchor_edgeMasking"},
    {"nrChromalogicText", "helpAnchor_chromaLogicNR"},
    {"nrEarlyStageText", "helpAnchor_earlyStageNR"},
    {"nrBlueText", "helpAnchor_lumSmoothNR"},
    {"nrRedGreenText", "helpAnchor_chromaSmoothNR"},
    {"tcaRedText", "helpAnchor_lensCA"},
    {"tcaBlueText", "helpAnchor_lensCA"},
    {"distortionText", "helpAnchor_lensDistortion"},
    {"vignettingAmountText", "helpAnchor_lensVignetting"},
    {"vignettingMidpointText", "helpAnchor_lensVignetting"},
    {"vignettingRadiusText", "helpAnchor_lensVignetting"},
    {"vignettingXOffsetText", "helpAnchor_lensVignetting"},
    {"vignettingYOffsetText", "helpAnchor_lensVignetting"},
    {"wbTempDNGText", "helpAnchor_whiteBalance"},
    {"wbTintDNGText", "helpAnchor_whiteBalance"},
    {"wbColorTempText", "helpAnchor_whiteBalance"},
    {"wbColorCorrectionText", "helpAnchor_whiteBalance"},
    {"wbRedBalanceText", "helpAnchor_whiteBalance"},
    {"wbGreenBalanceText", "helpAnchor_whiteBalance"},
    {"wbBlueBalanceText", "helpAnchor_whiteBalance"},
    {"tintHighlightsText", "helpAnchor_whiteBalanceFineTune"},
    {"tintMidtonesText", "helpAnchor_whiteBalanceFineTune"},
    {"tintShadowsText", "helpAnchor_whiteBalanceFineTune"},
};

// The panes by identifier. The window's own panes that split the colour pane ("WB", "Profile")
// and the tone-curve pane ("Tone") go to the page of the pane they come from.
constexpr Anchor kPaneAnchors[] = {
    {"Exp", "helpAnchor_expPanel"},       {"Color", "helpAnchor_colorPanel"},
    {"Mono", "helpAnchor_monoPanel"},     {"Curves", "helpAnchor_curvesPanel"},
    {"Detail", "helpAnchor_detailPanel"}, {"Lens", "helpAnchor_lensPanel"},
    {"Out", "helpAnchor_outPanel"},       {"WB", "helpAnchor_colorPanel"},
    {"Profile", "helpAnchor_colorPanel"}, {"Tone", "helpAnchor_curvesPanel"},
};

template <size_t N>
std::optional<std::string> find(const Anchor (&table)[N], std::string_view name) {
  for (const auto& [key, anchor] : table)
    if (key == name) return std::string(anchor);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> helpAnchorNameForSelectedItem(std::string_view focusedField,
                                                         std::string_view pane) {
  if (auto anchor = find(kFieldAnchors, focusedField)) return anchor;
  return find(kPaneAnchors, pane);
}
