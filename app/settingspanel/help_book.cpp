/*
 * Builds the whole help book as one HTML string in memory, from constant tables and the menu
 * shortcuts its caller passes in. Control runs straight down: helpBookHtml writes a heading and a
 * paragraph for each fixed section, then appendKeysPage adds the shortcut table to the same
 * string. The helpers share nothing but that string, which they extend in place, so the order of
 * calls is the order on the page. Table cells are escaped on the way in, while headings and
 * section texts go in as they stand.
 */
#include "app/settingspanel/help_book.h"

#include <string_view>
#include <utility>

namespace {

// The views point at string literals, which live as long as the program. All three parts reach the
// page unescaped, so a literal ampersand or angle bracket in a new entry has to be written as an
// HTML entity.
struct Section {
  std::string_view anchor;
  std::string_view title;
  std::string_view text;
};

// Entries appear on the page in this order. The anchors are the link targets that the panel's
// anchor names have to match letter for letter: a renamed anchor here leaves its control or pane
// without a place to jump to. One entry can serve several panes, as helpAnchor_colorPanel does for
// "Color", "WB" and "Profile".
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

// Keys that no menu item carries: the preview's and the settings panel's own.
constexpr std::pair<std::string_view, std::string_view> kOtherKeys[] = {
    {"Preview: = / -", "Zoom in / zoom out"},
    {"Preview: hold Space", "Hand tool while held"},
    {"Preview: Home / End", "Top left / bottom right corner (with Alt: top right / bottom left)"},
    {"Preview: Page Up / Page Down", "One page up / down (with Ctrl: left / right)"},
    {"Settings panel: Ctrl+? or Ctrl+/", "Help for the focused field or the shown pane"},
    {"Any window: Ctrl+Z / Ctrl+Shift+Z or Ctrl+Y",
     "Undo / redo the current image's settings (a field being typed in undoes its typing first)"},
    {"Settings panel: arrow keys", "Step the focused slider's value"},
    {"Settings panel: Tab / Shift+Tab", "Next / previous field; in a curve, next / previous point"},
    {"Curve editor: arrows", "Move the selected point"},
    {"Curve editor: Backspace or Delete", "Remove the selected point"},
};

// Works byte by byte and appends to what html already holds. UTF-8 text passes through whole,
// because the bytes of a multi-byte character never equal one of the four ASCII characters handled
// here.
void appendEscaped(std::string& html, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      // Each input character is looked at once, so the ampersands that the entities themselves
      // bring in are not escaped a second time. Successive replacements over the finished text
      // would have to treat the ampersand first.
      case '&':
        html += "&amp;";
        break;
      case '<':
        html += "&lt;";
        break;
      case '>':
        html += "&gt;";
        break;
      case '"':
        html += "&quot;";
        break;
      default:
        html += c;
    }
  }
}

// Both cells are escaped because menu titles, commands and key names come from the caller and may
// contain characters such as an ampersand or a less-than sign. Without this, a shortcut on the
// less-than key could be read as the start of a tag.
void appendRow(std::string& html, std::string_view keys, std::string_view what) {
  html += "<tr><td>";
  appendEscaped(html, keys);
  html += "</td><td>";
  appendEscaped(html, what);
  html += "</td></tr>";
}

// The empty named anchor sits inside the heading, so a jump to it brings the title into view and
// not just the text below. Neither argument is escaped, and a quote in the anchor would end the
// attribute early, so pass only constants written for this purpose.
void appendHeading(std::string& html, std::string_view anchor, std::string_view title) {
  html += "<h2><a name=\"";
  html += anchor;
  html += "\"></a>";
  html += title;
  html += "</h2>";
}

// Lists the caller's shortcuts first, in the order given and without merging duplicates, then the
// fixed keys. An empty list still gives a complete page with the fixed rows alone.
void appendKeysPage(std::string& html, const std::vector<MenuShortcut>& menuShortcuts) {
  appendHeading(html, kKeyboardShortcutsAnchor, "Keyboard shortcuts");
  html += "<p>On Linux the Ctrl key stands for the Command key.</p><table>";
  // The second cell joins menu and command with a small triangle: menu "File" and command "Open"
  // give "File ▸ Open". The joined string is a temporary that lives until appendRow returns, which
  // is long enough because the row copies the characters into html.
  for (const MenuShortcut& shortcut : menuShortcuts)
    appendRow(html, shortcut.keys, shortcut.menu + " \u25b8 " + shortcut.command);
  // These rows take the same escaping path as the menu rows, so new entries in the table are
  // written as plain text, unlike the section texts.
  for (const auto& [keys, what] : kOtherKeys) appendRow(html, keys, what);
  html += "</table>";
}

}  // namespace

// Each call builds a new string and returns it by value, so a caller whose menus have changed has
// to call again to get the new keys.
std::string helpBookHtml(const std::vector<MenuShortcut>& menuShortcuts) {
  std::string html = "<html><body>";
  for (const Section& section : kSections) {
    appendHeading(html, section.anchor, section.title);
    html += "<p>";
    // The text becomes a single paragraph. Adjacent literals in the table are joined by the
    // compiler with nothing between them, which is why the pieces there carry their own trailing
    // spaces.
    html += section.text;
    html += "</p>";
  }
  // The keys page has its own anchor and is not an entry of the section table, so it has to be
  // added here, before the closing tags.
  appendKeysPage(html, menuShortcuts);
  html += "</body></html>";
  return html;
}
