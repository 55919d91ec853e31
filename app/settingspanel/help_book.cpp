#include "app/settingspanel/help_book.h"

#include <string_view>

namespace {

struct Section {
  std::string_view anchor;
  std::string_view title;
  std::string_view text;
};

constexpr Section kSections[] = {
    {"helpAnchor_intro", "Developing raw images",
     "Open raw files in the image window, adjust them in the settings panel beside it and watch "
     "the preview follow. Every change can be undone, saved as a preset and applied to other "
     "images in the batch window. Press Ctrl+? in the settings panel for help on the focused "
     "control or the shown pane."},
    {"helpAnchor_expPanel", "Exposure pane",
     "Exposure, contrast, brightness, highlight and shadow controls, fill light, highlight "
     "recovery, saturation, vibrance and hue."},
    {"helpAnchor_exposure", "Exposure",
     "Brightens or darkens the whole image in stops before the tone curve."},
    {"helpAnchor_contrast", "Contrast", "Steepens or flattens the middle of the tone curve."},
    {"helpAnchor_brightness", "Brightness",
     "Raises or lowers the highlights, the midtones and the shadows separately."},
    {"helpAnchor_highlights", "Highlights", "Darkens or lightens the brightest tones."},
    {"helpAnchor_shadows", "Shadows", "Lightens or darkens the darkest tones."},
    {"helpAnchor_fillLight", "Fill light",
     "Lifts dark areas locally while keeping their contrast with their surroundings."},
    {"helpAnchor_highlightRecovery", "Highlight recovery",
     "Brings back detail in highlights where only some colour channels clipped."},
    {"helpAnchor_shadowFineTune", "Shadow fine tune", "Moves the black point in small steps."},
    {"helpAnchor_saturation", "Saturation", "Strengthens or weakens every colour alike."},
    {"helpAnchor_vibrance", "Vibrance",
     "Strengthens weak colours more than strong ones, sparing skin tones."},
    {"helpAnchor_hue", "Hue", "Turns every colour around the colour wheel."},
    {"helpAnchor_colorPanel", "Colour panes",
     "White balance, input and working profiles, the camera's colour matrix and custom "
     "primaries."},
    {"helpAnchor_whiteBalance", "White balance",
     "Choose a mode, pick a neutral patch with the dropper, or set the red, green and blue "
     "multipliers, the colour temperature and correction, or the DNG temperature and tint."},
    {"helpAnchor_whiteBalanceFineTune", "White balance fine tune",
     "Tints the highlights, midtones and shadows separately."},
    {"helpAnchor_monoPanel", "Black and white pane",
     "Converts the image to black and white with filters and toning."},
    {"helpAnchor_curvesPanel", "Curves panes",
     "Edit the tone curves and the RGB and Lab curves: drag knots, pick points from the preview "
     "with the droppers, and load or save curve files."},
    {"helpAnchor_detailPanel", "Detail pane",
     "Sharpening, clarity and the edge mask. They show in the preview only where it is drawn "
     "at 100% or more."},
    {"helpAnchor_hybridSharpen", "Hybrid sharpening", "Width and strength of the sharpening."},
    {"helpAnchor_usmSharpen", "Unsharp mask",
     "Radius, amount and threshold of the classic unsharp mask."},
    {"helpAnchor_dogSharpen", "Difference of Gaussians sharpening",
     "Two radii and an amount: detail between the two scales is strengthened."},
    {"helpAnchor_rlSharpen", "Deconvolution sharpening",
     "Restores detail lost to blur by Richardson-Lucy deconvolution: radius and iterations."},
    {"helpAnchor_highPassSharpen", "High-pass sharpening", "Radius and amount of the high pass."},
    {"helpAnchor_revealSharpen", "Reveal sharpening",
     "Radius, edge detail and micro detail of the reveal method."},
    {"helpAnchor_clarity", "Clarity", "Adds local contrast to mid-sized detail."},
    {"helpAnchor_edgeMasking", "Edge mask",
     "Keeps sharpening to edges so that smooth areas and noise stay soft."},
    {"helpAnchor_chromaLogicNR", "Chroma noise reduction",
     "Removes coloured blotches while keeping colour edges."},
    {"helpAnchor_earlyStageNR", "Early-stage noise reduction",
     "Reduces noise in the raw data before demosaicing."},
    {"helpAnchor_lumSmoothNR", "Luminance smoothing", "Smooths grain in the brightness."},
    {"helpAnchor_chromaSmoothNR", "Chroma smoothing", "Smooths noise in the colours."},
    {"helpAnchor_lensPanel", "Lens pane",
     "Lens profiles and manual corrections of chromatic aberration, distortion and vignetting."},
    {"helpAnchor_lensCA", "Chromatic aberration",
     "Scales the red and blue channels to line up coloured fringes."},
    {"helpAnchor_lensDistortion", "Distortion", "Straightens barrel or pincushion distortion."},
    {"helpAnchor_lensVignetting", "Vignetting",
     "Brightens or darkens the corners: amount, midpoint, radius and centre offsets."},
    {"helpAnchor_outPanel", "Output pane", "Orientation, straightening and cropping."},
};

std::string makeBook() {
  std::string html = "<html><body>";
  for (const Section& section : kSections) {
    html += "<h2><a name=\"";
    html += section.anchor;
    html += "\"></a>";
    html += section.title;
    html += "</h2><p>";
    html += section.text;
    html += "</p>";
  }
  html += "</body></html>";
  return html;
}

}  // namespace

const std::string& helpBookHtml() {
  static const std::string book = makeBook();
  return book;
}
