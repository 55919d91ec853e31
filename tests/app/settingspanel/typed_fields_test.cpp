/*
 * Checks the path from text typed in a panel field to the stored setting: the table of served
 * fields and their rules, the parsing of the text, the clamping or ignoring of the result, and the
 * action sent to the controller. Some cases swap in a recording action so that they can see
 * whether anything was sent, while others let the real action run and read the settings back.
 * Arrow keys are tested last, as a second way to change the field being edited.
 */
#include "app/settingspanel/typed_fields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/settingspanel/control_text.h"
#include "tests/app/settingspanel/panel_fixture.h"

namespace {

using panel_test::PanelTest;

class TypedFieldsTest : public PanelTest {
 protected:
  // A pane nobody shows yet: its field is defined and its action recorded.
  void addRecordedField(const std::string& field, double minimum, double maximum) {
    controls().definePair(field, minimum, maximum);
    // The name must be one the table serves, because the lookup result is dereferenced unchecked.
    // The lambda copies the name since it outlives this call.
    controller_->setControlAction(typedField(field)->action,
                                  [this, field](const ControlSender& sender) {
                                    sent.push_back({field, sender.kind});
                                  });
  }
  // Field name and sender kind of each recorded action, in order of arrival.
  std::vector<std::pair<std::string, ControlSender::Kind>> sent;
};

TEST(TypedFieldTable, ServesEightyFieldsWithTheirRules) {
  const auto fields = typedFields();
  ASSERT_EQ(fields.size(), 80u);
  const auto count = [&](TypedRule::Kind kind) {
    return std::count_if(fields.begin(), fields.end(),
                         [kind](const PanelControl& f) { return f.typed.kind == kind; });
  };
  EXPECT_EQ(count(TypedRule::Decimal), 14);
  EXPECT_EQ(count(TypedRule::RangeElseIgnored), 2);
  EXPECT_EQ(std::count_if(fields.begin(), fields.end(),
                          [](const PanelControl& f) {
                            return f.typed.kind == TypedRule::Clamped && f.typed.minimum == -100 &&
                                   f.typed.maximum == 100;
                          }),
            27);
  for (const PanelControl& f : fields) {
    // Comparing addresses also proves that names are unique: of two entries sharing a name, one
    // would fail here.
    EXPECT_EQ(typedField(f.name), &f);
    EXPECT_TRUE(std::string(f.name).find("Text") != std::string::npos) << f.name;
  }
  // Having "Text" in its name does not make a field a served one.
  EXPECT_EQ(typedField("ccm00Text"), nullptr);
}

TEST(ControlText, ReadsNumbersAsTheFieldsDo) {
  struct Case {
    const char* text;
    int32_t whole;
    double decimal;
  };
  // The two readings differ on bad input. For "1.5abc" the whole reading stops at the point and
  // gives 1, while the decimal one rejects the text and gives 0. Too many digits saturate the
  // whole reading at the 32-bit maximum. A comma works as a decimal point.
  for (const Case& c :
       {Case{"12.9", 12, 12.9}, Case{"007", 7, 7}, Case{"-250", -250, -250}, Case{"+1,5", 1, 1.5},
        Case{"abc", 0, 0}, Case{"", 0, 0}, Case{"1.5abc", 1, 0},
        Case{"99999999999", 2147483647, 99999999999.0}, Case{" -3", -3, -3}}) {
    EXPECT_EQ(textIntValue(c.text), c.whole) << c.text;
    EXPECT_DOUBLE_EQ(textDecimalValue(c.text), c.decimal) << c.text;
  }
}

TEST_F(TypedFieldsTest, TypedTextIsClampedRewrittenAndSent) {
  addRecordedField("sharpenUSMAmountText", 1, 500);
  addRecordedField("wbColorTempText", 2000, 12000);
  addRecordedField("wbTempDNGText", 2000, 50000);
  struct Case {
    const char* field;
    const char* typed;
    const char* shown;
    bool sent;
  };
  // The sharpen field is clamped, so empty text reads as 0 and becomes its minimum, 1. The two
  // temperature fields ignore values outside their range: the text stays as typed and nothing is
  // sent. Their limits are inclusive, as 2000 shows.
  const Case cases[] = {
      {"sharpenUSMAmountText", "600", "500", true}, {"sharpenUSMAmountText", "0", "1", true},
      {"sharpenUSMAmountText", "", "1", true},      {"wbColorTempText", "1500", "1500", false},
      {"wbColorTempText", "5000", "5000", true},    {"wbTempDNGText", "2000", "2000", true},
      {"wbTempDNGText", "50001", "50001", false},   {"wbTempDNGText", "1999", "1999", false},
  };
  for (const Case& c : cases) {
    // Each case counts only its own action.
    sent.clear();
    controlTextDidChange(*controller_, c.field, c.typed);
    EXPECT_EQ(controls().pair(c.field).text, c.shown) << c.field << " " << c.typed;
    EXPECT_EQ(sent.size(), c.sent ? 1u : 0u) << c.field << " " << c.typed;
    if (c.sent) {
      EXPECT_EQ(sent[0].second, ControlSender::Kind::Field);
    }
  }
}

TEST_F(TypedFieldsTest, TypingReachesTheSettings) {
  // Setting the text directly sends nothing, so the field shows 3 while the setting is still 0. A
  // lone sign must leave both as they are.
  controls().setText("contrastText", "3");
  controlTextDidChange(*controller_, "contrastText", "-");  // a sign alone is no value
  EXPECT_EQ(controls().pair("contrastText").text, "3");
  EXPECT_EQ(settings().contrast(), 0);
  struct Case {
    const char* typed;
    const char* shown;
    int32_t contrast;
  };
  // Clamped fields show the stored whole number again, so "12.5" is cut to 12 and "007" loses its
  // zeros.
  for (const Case& c : {Case{"-5", "-5", -5}, Case{"-250", "-100", -100}, Case{"12.5", "12", 12},
                        Case{"007", "7", 7}}) {
    controlTextDidChange(*controller_, "contrastText", c.typed);
    EXPECT_EQ(controls().pair("contrastText").text, c.shown) << c.typed;
    EXPECT_EQ(controls().pair("contrastText").slider, c.contrast) << c.typed;
    EXPECT_EQ(settings().contrast(), c.contrast) << c.typed;
  }
  // A decimal field keeps the text as typed.
  controlTextDidChange(*controller_, "exposureText", "+1,5");
  EXPECT_EQ(controls().pair("exposureText").text, "+1,5");
  EXPECT_FLOAT_EQ(settings().exposureCompensation(), 1.5f);
}

TEST_F(TypedFieldsTest, ArrowKeysStepTheFieldBeingEdited) {
  EXPECT_FALSE(arrowKeyPressed(*controller_, ArrowKey::Up, false));  // nothing edited
  // Moving the slider also makes its field the edited one, which the arrow keys need.
  moveSlider("exposureText", "doExposureChange", 0.3);
  ASSERT_EQ(controls().focusedField(), "exposureText");
  EXPECT_TRUE(arrowKeyPressed(*controller_, ArrowKey::Up, false));
  EXPECT_NEAR(settings().exposureCompensation(), 0.4, 1e-6);
  EXPECT_EQ(controls().pair("exposureText").text, "+0.40");
  // For exposure the flag makes the step finer, 0.01 instead of 0.1.
  EXPECT_TRUE(arrowKeyPressed(*controller_, ArrowKey::Right, true));
  EXPECT_NEAR(settings().exposureCompensation(), 0.41, 1e-6);

  controls().focusField("highlightRecoveryText");
  moveSlider("highlightRecoveryText", "doHighlightRecoveryChange", 50);
  EXPECT_TRUE(arrowKeyPressed(*controller_, ArrowKey::Left, false));
  EXPECT_EQ(settings().highlightRecovery(), 49);
  // Here the flag makes the step coarser: 5 instead of 1, so 49 goes to 44.
  EXPECT_TRUE(arrowKeyPressed(*controller_, ArrowKey::Down, true));
  EXPECT_EQ(settings().highlightRecovery(), 44);
  EXPECT_EQ(controls().pair("highlightRecoveryText").text, "44");

  // The slider stops at its end; the action works from what it holds.
  moveSlider("hueText", "doHueChange", 179);
  EXPECT_TRUE(arrowKeyPressed(*controller_, ArrowKey::Up, true));
  EXPECT_EQ(settings().hue(), 180);

  controls().focusField("ccm00Text");  // not a served field
  EXPECT_FALSE(arrowKeyPressed(*controller_, ArrowKey::Up, false));
}

}  // namespace
