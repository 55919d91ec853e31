// The help anchor of the focused field, else of the shown pane, and the help book's pages for
// them.
#include "app/settingspanel/help_anchors.h"

#include <gtest/gtest.h>

#include "app/settingspanel/help_book.h"

namespace {

TEST(HelpAnchors, TheFocusedFieldComesBeforeThePane) {
  struct Case {
    const char* field;
    const char* pane;
    std::optional<std::string> anchor;
  };
  const Case cases[] = {
      {"exposureText", "Exp", "helpAnchor_exposure"},
      {"", "Curves", "helpAnchor_curvesPanel"},
      {"sharpenDoGRadius2Text", "Exp", "helpAnchor_dogSharpen"},
      {"brightnessShadowsText", "Lens", "helpAnchor_brightness"},
      {"tintShadowsText", "", "helpAnchor_whiteBalanceFineTune"},
      {"vignettingYOffsetText", "Detail", "helpAnchor_lensVignetting"},
      {"wbTempDNGText", "WB", "helpAnchor_whiteBalance"},
      // A field without a page of its own gives its pane's.
      {"curveGammaText", "Detail", "helpAnchor_detailPanel"},
      {"", "Out", "helpAnchor_outPanel"},
      {"", "Profile", "helpAnchor_colorPanel"},
      {"", "Presets", std::nullopt},
      {"", "", std::nullopt},
  };
  const std::string book = helpBookHtml({});
  for (const Case& c : cases) {
    EXPECT_EQ(helpAnchorNameForSelectedItem(c.field, c.pane), c.anchor) << c.field << c.pane;
    if (c.anchor) {
      EXPECT_NE(book.find("name=\"" + *c.anchor + "\""), std::string::npos) << *c.anchor;
    }
  }
  EXPECT_NE(book.find(std::string("name=\"") + kHelpIntroAnchor + "\""), std::string::npos);
}

}  // namespace
