/*
 * Drives the settings panel as real widgets on the fixture's controller and checks both directions
 * between them. Clicks, keys and drags must reach the image's settings, the undo history and the
 * control model, while changes made in the controller must show in the widgets without being taken
 * for a user's choice. The base fixture supplies the controller, and a fresh panel without a
 * parent is built on it before a test body runs; tests about keys shared with an image window
 * build a second panel as that window's child. Tests that depend on keyboard focus wait for their
 * window to become active before sending keys. Preferences go through the process-wide standard
 * defaults, so the tests that set a key there remove it again at their end.
 */
#include "ui/settingspanel/settings_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolTip>

#include "app/base/display_transform.h"
#include "app/settingspanel/lens_profile_controls.h"
#include "app/settingspanel/panel_control_table.h"
#include "app/settingspanel/profile_color_matrix.h"
#include "app/settingspanel/profile_custom_primaries.h"
#include "app/settingspanel/profile_popups.h"
#include "app/settingspanel/sharpening_controls.h"
#include "app/settingspanel/sharpening_warning.h"
#include "app/settingspanel/typed_fields.h"
#include "engine/processor.h"
#include "platform/foundation/notification_center.h"
#include "tests/app/settingspanel/panel_fixture.h"
#include "ui/imagewindow/image_window.h"
#include "ui/imagewindow/thumb_list_view.h"
#include "ui/settingspanel/control_popup.h"
#include "ui/settingspanel/help_viewer.h"
#include "ui/settingspanel/slider_field_row.h"
#include "ui/settingspanel/tone_pane.h"

namespace {

using panel_test::PanelTest;

class SettingsWindowTest : public PanelTest {
 protected:
  // The base is set up first because the panel is built on its controller.
  void SetUp() override {
    PanelTest::SetUp();
    window_ = std::make_unique<QVSettingsWindow>(controller_, nullptr);
    window_->show();
  }
  // The panel goes while the fixture's controller is still held, since its widgets follow the
  // controls that the controller keeps.
  void TearDown() override { window_.reset(); }

  // Looks a descendant up by type and object name. The check is an EXPECT because a fatal ASSERT
  // can stand only in a function returning void; after a miss the caller therefore still gets
  // null.
  template <class Widget>
  Widget* find(const char* name) {
    auto* widget = window_->findChild<Widget*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  // Delivers one left-button event synchronously, with the position in the widget's own
  // coordinates. The buttons argument is what is held down after the event: the left button for a
  // press or a move, none for a release.
  static void mouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
  }

  // It has no parent, so no image window's commands or keys take part unless a test builds a panel
  // of its own.
  std::unique_ptr<QVSettingsWindow> window_;
};

TEST_F(SettingsWindowTest, EveryRowOfTheControlTableHasOneWidgetWithItsTitle) {
  for (const PanelControl& row : kPanelControls) {
    const QString name = QString::fromUtf8(row.name);
    SCOPED_TRACE(row.name);
    switch (row.kind) {
      case PanelControlKind::SliderField: {
        ASSERT_EQ(window_->findChildren<QLineEdit*>(name).size(), 1);
        // The slider's name is derived from the field's: contrastText gives contrastSlider. A new
        // slider row in the table must keep to this pairing to be found here.
        const QString slider = QString(name).replace("Text", "Slider");
        EXPECT_EQ(window_->findChildren<QVSettingsSlider*>(slider).size(), 1);
        // The title has no object name to look for, so it is reached through the row widget that
        // holds the field.
        auto* title = window_->findChild<QLineEdit*>(name)->parentWidget()->findChild<QLabel*>();
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), QString::fromUtf8(row.title));
        break;
      }
      case PanelControlKind::Popup: {
        const auto popups = window_->findChildren<QComboBox*>(name);
        ASSERT_EQ(popups.size(), 1);
        QLabel* title = nullptr;
        // A popup's title belongs to a form layout and not to the popup, so the forms are asked in
        // turn; labelForField gives null for a form that does not hold this popup.
        for (QFormLayout* form : window_->findChildren<QFormLayout*>()) {
          if (QWidget* label = form->labelForField(popups.front()))
            title = qobject_cast<QLabel*>(label);
        }
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), QString::fromUtf8(row.title));
        break;
      }
      case PanelControlKind::CheckBox:
        ASSERT_EQ(window_->findChildren<QCheckBox*>(name).size(), 1);
        EXPECT_EQ(window_->findChild<QCheckBox*>(name)->text(), QString::fromUtf8(row.title));
        break;
    }
  }
}

// The pane is built alone and walked in the order of kTonePaneRows. Each widget's top must lie
// strictly below the one before, so two rows on the same line fail as well as two that are
// swapped.
TEST_F(SettingsWindowTest, TheTonePaneLaysItsRowsOutInTheTablesOrder) {
  TonePane pane(*controller_, nullptr);
  pane.resize(400, 900);
  pane.show();
  // The positions are read below, so the pending show and layout events have to be handled first.
  QApplication::processEvents();
  // Starting at -1 lets the first row sit at the very top, y = 0.
  int previous = -1;
  for (PanelControlId id : kTonePaneRows) {
    const PanelControl& row = panelControl(id);
    SCOPED_TRACE(row.name);
    const QString name = QString::fromUtf8(row.name);
    QWidget* widget = nullptr;
    switch (row.kind) {
      case PanelControlKind::SliderField:
        widget = pane.findChild<QLineEdit*>(name);
        break;
      case PanelControlKind::Popup:
        widget = pane.findChild<QComboBox*>(name);
        break;
      case PanelControlKind::CheckBox:
        widget = pane.findChild<QCheckBox*>(name);
        break;
    }
    ASSERT_NE(widget, nullptr);
    // A control may sit inside a row widget of its own, so its top is mapped into the pane to make
    // the rows comparable.
    const int top = widget->mapTo(&pane, QPoint(0, 0)).y();
    EXPECT_GT(top, previous);
    previous = top;
  }
}

TEST_F(SettingsWindowTest, ASliderDragIsOneUndoStep) {
  controller_->switchToCustom();
  // With the history emptied here, canUndo() being false after a single undo proves that the whole
  // drag left one step and not one for each move.
  controller_->undoManager().removeAllActions();
  auto* slider = find<QVSettingsSlider>("contrastSlider");
  auto* field = find<QLineEdit>("contrastText");
  // At 0 of -100..100 the handle sits in the middle.
  const QPoint handle(slider->width() / 2, slider->height() / 2);
  mouse(slider, QEvent::MouseButtonPress, handle, Qt::LeftButton);
  // Three moves before the release: if each recorded its own step, one undo would bring back only
  // the previous position.
  for (int dx : {10, 25, 40})
    mouse(slider, QEvent::MouseMove, handle + QPoint(dx, 0), Qt::LeftButton);
  EXPECT_TRUE(controller_->draggingSlider());
  mouse(slider, QEvent::MouseButtonRelease, handle + QPoint(40, 0), Qt::NoButton);

  // The value that 40 pixels give depends on the slider's width, so it is read back and compared
  // with later instead of being written as a number.
  const int dragged = settings().contrast();
  ASSERT_GT(dragged, 0);
  EXPECT_EQ(field->text().toInt(), dragged);
  UndoManager& undo = controller_->undoManager();
  EXPECT_EQ(undo.undoActionName(), "Contrast");
  ASSERT_TRUE(undo.undo());
  EXPECT_FALSE(undo.canUndo());
  EXPECT_EQ(settings().contrast(), 0);
  EXPECT_EQ(slider->value(), 0);
  EXPECT_EQ(field->text(), "0");
  ASSERT_TRUE(undo.redo());
  EXPECT_EQ(slider->value(), dragged);
}

// A value typed outside the field's range is clamped, and the field shows the range it was
// held to; a value inside the range, or an emptied field, shows nothing.
TEST_F(SettingsWindowTest, TypedValuesAreHeldToTheFieldsRange) {
  // The luminance field takes typing only while noise reduction is on, which the next assertion
  // makes sure of.
  find<QCheckBox>("nrEnabledCheckbox")->click();
  auto* luminance = find<QLineEdit>("nrBlueText");
  ASSERT_TRUE(luminance->isEnabled());
  luminance->setFocus();
  luminance->clear();
  // Typing is checked key by key: 1 and then 15 both lie within 0 to 20, so the text stays and no
  // range is shown.
  QTest::keyClicks(luminance, "15");
  EXPECT_EQ(luminance->text(), "15");
  EXPECT_EQ(QToolTip::text(), "");
  // Two backspaces go from 15 through 1 to an empty field, which must be neither clamped nor
  // reported while the user is still typing.
  QTest::keyClick(luminance, Qt::Key_Backspace);
  QTest::keyClick(luminance, Qt::Key_Backspace);
  EXPECT_EQ(QToolTip::text(), "");
  luminance->clear();
  // The 4 is within the range; the 0 makes it 40, which is put back to the upper end, 20, without
  // waiting for Enter.
  QTest::keyClicks(luminance, "40");
  EXPECT_EQ(luminance->text(), "20");
  EXPECT_EQ(QToolTip::text(), "Range: 0 to 20");

  // The unsharp mask's amount, 1 to 500, in the Detail pane with sharpening on.
  controls().setBoxState(kSharpenEnabledBox, true);
  // Setting the box in the control model does not stand for a click, so its action is sent by hand
  // to turn sharpening on.
  controller_->sendAction(kDoSharpenEnabledChange, ControlSender::control());
  auto* amount = find<QLineEdit>("sharpenUSMAmountText");
  amount->setFocus();
  amount->clear();
  QTest::keyClicks(amount, "600");
  EXPECT_EQ(amount->text(), "500");
  EXPECT_FLOAT_EQ(settings().sharpenUSMAmount(), 500.0f);
  EXPECT_EQ(QToolTip::text(), "Range: 1 to 500");

  auto* contrast = find<QLineEdit>("contrastText");
  contrast->clear();
  // The text passes through a lone minus sign, -2 and -25 before -250 is held to -100, so an
  // unfinished number must be left standing until its digits arrive.
  QTest::keyClicks(contrast, "-250");
  EXPECT_EQ(contrast->text(), "-100");
  EXPECT_EQ(settings().contrast(), -100);
  EXPECT_EQ(find<QSlider>("contrastSlider")->value(), -100);

  // The arrow keys step the field being edited.
  QTest::keyClick(contrast, Qt::Key_Up, Qt::ShiftModifier);
  // With Shift an arrow steps by five, so -100 becomes -95 and the settings follow at once.
  EXPECT_EQ(contrast->text(), "-95");
  EXPECT_EQ(settings().contrast(), -95);
}

TEST_F(SettingsWindowTest, ControlsRefreshFromALoadedSettingsFileWithoutFiringActions) {
  QVSettings stored;
  stored.setContrast(-20);
  stored.setExposureCompensation(0.75f);
  stored.setExposureType(2);
  stored.setInvertNegative(true);
  stored.setHighlightCorrection(25);
  const float matrix[3][3] = {{1.0f, 0.25f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
  stored.setColorMatrix(matrix);
  stored.setSrcProfileGamma(2.2f);
  stored.setLensProfileEnabled(true);
  offerAsPreset(stored, "Soft");
  auto* popup = find<QComboBox>("settingsPopup");
  // One stored file adds one entry after the fixed ones, so kFirstPresetIndex is its index in the
  // popup.
  ASSERT_EQ(popup->count(), QVSettingsController::kFirstPresetIndex + 1);

  // Every action of the panel now only counts its calls.
  int fired = 0;
  // The real actions are replaced before the preset is chosen, so a widget that reports its
  // refresh as a user's change raises the count.
  for (const PanelControl& f : typedFields()) {
    controller_->setControlAction(f.action, [&fired](const ControlSender&) { ++fired; });
  }
  std::vector<std::string> actions = {
      "doExposureTypeChange", "doHighlightCorrectionChange", "doInvertNegativeChange",
      "doContrastTypeChange", kInputProfileAction,           kWorkingProfileAction,
      kCustomProfileAction,   "doLensProfileEnabledChange",  kLensProfileTypeAction};
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column) actions.push_back(matrixAction(row, column));
  for (const std::string& action : actions) {
    controller_->setControlAction(action, [&fired](const ControlSender&) { ++fired; });
  }
  // The choice is made on the controller directly, so no popup action is involved that could blur
  // the count.
  controller_->doSettingsChange(QVSettingsController::kFirstPresetIndex);

  EXPECT_EQ(fired, 0);
  EXPECT_EQ(find<QLineEdit>("contrastText")->text(), "-20");
  EXPECT_EQ(find<QSlider>("contrastSlider")->value(), -20);
  EXPECT_EQ(find<QLineEdit>("exposureText")->text(), "+0.75");
  // The exposure slider counts in hundredths: 0.75 stands at 75.
  EXPECT_EQ(find<QSlider>("exposureSlider")->value(), 75);
  EXPECT_EQ(find<QComboBox>("exposureTypePopup")->currentData().toInt(), 2);
  EXPECT_EQ(find<QComboBox>("highlightCorrectionPopup")->currentData().toInt(), 25);
  EXPECT_TRUE(find<QCheckBox>("invertNegativeCheckbox")->isChecked());
  // The digits in a matrix field's name are column, then row: ccm10Text shows matrix[0][1], the
  // 0.25 set above.
  EXPECT_EQ(find<QLineEdit>("ccm10Text")->text(), "0.25");
  EXPECT_EQ(find<QLineEdit>("customProfileGamma")->text(), "2.2");
  EXPECT_TRUE(find<QCheckBox>("enableLensProfileCheckbox")->isChecked());
  EXPECT_TRUE(find<QComboBox>("lensProfileSelectionPopup")->isEnabled());
  // The preset's values are taken over as custom settings, so the popup comes to rest on Custom
  // and not on the preset's own entry.
  EXPECT_EQ(popup->currentIndex(), QVSettingsController::kCustomIndex);
}

TEST_F(SettingsWindowTest, UndoAndRedoAcrossTwoImagesKeepEachImagesValues) {
  auto a = std::make_shared<QVImageDocument>();
  auto b = std::make_shared<QVImageDocument>();
  auto* field = find<QLineEdit>("contrastText");
  // Replaces the field's text without pressing Enter, so the value is written, and a step
  // recorded, as the keys arrive.
  const auto type = [field](const char* text) {
    field->selectAll();
    QTest::keyClicks(field, text);
  };
  // Loading an image makes it the current one: the fields then show its settings, and
  // undoManager() gives its history.
  controller_->imageLoaded(a);
  type("15");
  controller_->imageLoaded(b);
  EXPECT_EQ(field->text(), "0");
  type("-40");
  EXPECT_EQ(b->currentSettings()->contrast(), -40);

  controller_->imageLoaded(a);
  EXPECT_EQ(field->text(), "15");
  // Typing left one step per keystroke; undo them all on A.
  while (controller_->undoManager().undoActionName() == "Contrast") {
    ASSERT_TRUE(controller_->undoManager().undo());
  }
  EXPECT_EQ(a->currentSettings()->contrast(), 0);
  EXPECT_EQ(field->text(), "0");
  EXPECT_EQ(b->currentSettings()->contrast(), -40);

  controller_->imageLoaded(b);
  EXPECT_EQ(field->text(), "-40");
  // A single undo need not bring the contrast back to 0, because -40 was typed in several keys; it
  // is enough here that the value moves and that redo restores it exactly.
  ASSERT_TRUE(controller_->undoManager().undo());
  EXPECT_NE(b->currentSettings()->contrast(), -40);
  ASSERT_TRUE(controller_->undoManager().redo());
  EXPECT_EQ(b->currentSettings()->contrast(), -40);
  EXPECT_EQ(field->text(), "-40");
  EXPECT_EQ(a->currentSettings()->contrast(), 0);
}

TEST_F(SettingsWindowTest, TheProfilePaneTurnsToTheMatrixWhoseFieldsWriteIt) {
  auto* pages = find<QStackedWidget>("profilePages");
  ASSERT_NE(pages, nullptr);
  EXPECT_EQ(pages->currentIndex(), 0);
  // The button is hidden while advanced options are off, but click() needs it only to be enabled.
  find<QPushButton>(kRawCameraAdvancedButton)->click();
  EXPECT_EQ(pages->currentWidget(), find<QWidget>("colorMatrixPage"));
  auto* field = find<QLineEdit>("ccm21Text");
  field->clear();
  QTest::keyClicks(field, "0.5");
  float stored[3][3];
  settings().getColorMatrix(stored, nullptr);
  // Column comes before row in the field's name, so ccm21Text writes row 1, column 2.
  EXPECT_EQ(stored[1][2], 0.5f);
  // Editing a matrix cell moves the image to custom settings, as typing in a slider's field does.
  EXPECT_EQ(controller_->currentSettingsType(), kSettingsCustom);
  find<QPushButton>("colorMatrixDoneButton")->click();
  EXPECT_EQ(pages->currentIndex(), 0);
  find<QPushButton>("customProfileButton")->click();
  EXPECT_EQ(pages->currentWidget(), find<QWidget>("customPrimariesPage"));
  // The button does two things: it turns to the primaries page and selects Custom as the input
  // profile.
  EXPECT_EQ(find<QComboBox>(kInputProfilePopup)->currentText(), "Custom");
}

TEST_F(SettingsWindowTest, PopupsShowTheirItemsAsTheCoreHoldsThem) {
  // The popup is defined in the control model before the widget that mirrors it is built. The
  // separator takes up a row of its own, so the item with tag 2 is at index 2.
  controls().definePopup("methodPopup",
                         {{1, "One"}, PopupItem::separatorItem(), {2, "Two", false}});
  ControlPopup popup(*controller_, "methodPopup", "doMethodChange", nullptr);
  int chosen = 0;
  controller_->setControlAction("doMethodChange", [&chosen](const ControlSender&) { ++chosen; });
  ASSERT_EQ(popup.count(), 3);
  // No tag has been selected yet, so the widget must show no item instead of falling back to the
  // first.
  EXPECT_EQ(popup.currentIndex(), -1);
  // The cast relies on the combo box keeping Qt's default item model, which is a
  // QStandardItemModel; a popup given another model would need another way to read the enabled
  // state.
  const auto* model = static_cast<QStandardItemModel*>(popup.model());
  EXPECT_FALSE(model->item(2)->isEnabled());
  EXPECT_TRUE(model->item(0)->isEnabled());

  controls().selectPopupTag("methodPopup", 1);
  // New items replace the old while tag 1 stays selected, so the widget must find the tag again
  // and still show index 0.
  controls().setPopupItems("methodPopup", {{1, "Uno"}, PopupItem::separatorItem(), {2, "Two"}});
  EXPECT_EQ(popup.itemText(0), "Uno");
  EXPECT_EQ(popup.currentIndex(), 0);
  EXPECT_TRUE(model->item(2)->isEnabled());
  EXPECT_EQ(chosen, 0);  // shown, not chosen
  // Qt emits activated for a user's choice and not for setCurrentIndex, so emitting it by hand
  // plays the user choosing Two.
  popup.activated(2);
  EXPECT_EQ(controls().popup("methodPopup").selectedTag, 2);
  EXPECT_EQ(chosen, 1);
}

}  // namespace

namespace {

// Choosing a pane's tab tells the controller which pane is shown: the Detail pane's tab alone
// counts as the Detail pane.
TEST_F(SettingsWindowTest, TheChosenTabIsThePaneTheControllerShows) {
  QTabWidget* tabs = window_->panes();
  int detail = -1;
  for (int i = 0; i < tabs->count(); ++i)
    if (tabs->tabText(i) == QVSettingsController::kDetailPane) detail = i;
  // This asks for more than that the tab was found: it must not be the first, since index 0 serves
  // below as a pane other than Detail.
  ASSERT_GE(detail, 1);
  tabs->setCurrentIndex(detail);
  EXPECT_TRUE(controller_->onDetailTab());
  tabs->setCurrentIndex(0);
  EXPECT_FALSE(controller_->onDetailTab());
}

TEST_F(SettingsWindowTest, TheAdvancedOptionsPreferenceShowsTheColourMatrixButton) {
  auto* label = find<QWidget>(kRawCameraAdvancedText);
  auto* button = find<QPushButton>(kRawCameraAdvancedButton);
  // isHidden() reads the widget's own flag; isVisible() would also be false merely because its tab
  // is not the one shown.
  EXPECT_TRUE(label->isHidden());
  EXPECT_TRUE(button->isHidden());
  auto& defaults = foundation::UserDefaults::standard();
  defaults.set(kEnableAdvancedOptionsKey, true);
  // The panel looks at the preference again on this notification, so it is posted after the value
  // is set.
  foundation::NotificationCenter::default_center().post(
      std::string(kGeneralOptionsChangedNotification));
  EXPECT_FALSE(label->isHidden());
  EXPECT_FALSE(button->isHidden());
  defaults.remove(kEnableAdvancedOptionsKey);
}

TEST_F(SettingsWindowTest, TheDetailPaneShowsTheWarningSheetUntilTurnedOff) {
  auto& defaults = foundation::UserDefaults::standard();
  defaults.remove(kDontShowSharpenWarningKey);
  QTabWidget* panes = window_->panes();
  // Choosing the tab that is already current changes nothing, so the test goes to Exp and back to
  // enter the Detail pane afresh.
  const auto choose = [panes](const QString& title) {
    for (int index = 0; index < panes->count(); ++index)
      if (panes->tabText(index) == title) panes->setCurrentIndex(index);
  };
  auto* sheet = find<QDialog>(kSharpeningWarningPanel);
  EXPECT_FALSE(sheet->isVisible());
  choose(QVSettingsController::kDetailPane);
  ASSERT_TRUE(sheet->isVisible());
  EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
  sheet->findChild<QPushButton*>()->click();
  EXPECT_FALSE(sheet->isVisible());
  // Closing the sheet with its box unticked stores nothing, so the next visit to the pane shows it
  // again.
  EXPECT_FALSE(defaults.object(kDontShowSharpenWarningKey));
  choose("Exp");
  choose(QVSettingsController::kDetailPane);
  ASSERT_TRUE(sheet->isVisible());
  sheet->findChild<QCheckBox*>(kSharpeningWarningDontShowAgainBox)->setChecked(true);
  sheet->findChild<QPushButton*>()->click();
  EXPECT_TRUE(defaults.bool_for_key(kDontShowSharpenWarningKey));
  choose("Exp");
  choose(QVSettingsController::kDetailPane);
  EXPECT_FALSE(sheet->isVisible());
  defaults.remove(kDontShowSharpenWarningKey);
}

TEST_F(SettingsWindowTest, HelpOpensAtTheFocusedFieldElseAtTheShownPane) {
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  QTabWidget* panes = window_->panes();
  auto* exposure = find<QLineEdit>("exposureText");
  exposure->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), exposure);
  const QString before = exposure->text();
  QTest::keyClick(exposure, Qt::Key_Question, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_NE(window_->helpViewer(), nullptr);
  EXPECT_TRUE(window_->helpViewer()->isVisible());
  EXPECT_EQ(window_->helpViewer()->shownAnchor(), "helpAnchor_exposure");
  EXPECT_EQ(exposure->text(), before);  // the key opened help and typed nothing

  // Pairs a pane's tab title with the help anchor expected while no field has the focus; the
  // Presets tab leads to the introduction.
  struct Case {
    const char* pane;
    const char* anchor;
  };
  const Case cases[] = {{"Curves", "helpAnchor_curvesPanel"},
                        {"Detail", "helpAnchor_detailPanel"},
                        {"Presets", "helpAnchor_intro"}};
  for (const Case& c : cases) {
    for (int index = 0; index < panes->count(); ++index)
      if (panes->tabText(index) == c.pane) panes->setCurrentIndex(index);
    window_->activateWindow();
    // The focus has to leave the exposure field, or help would open at that field and not at the
    // pane.
    panes->setFocus();
    QTest::keyClick(panes, Qt::Key_Slash, Qt::ControlModifier);
    EXPECT_EQ(window_->helpViewer()->shownAnchor(), c.anchor) << c.pane;
  }
  // Without Ctrl the key is the field's own: no help for the exposure field.
  exposure->setFocus();
  QTest::keyClick(exposure, Qt::Key_Slash);
  // The anchor is still the one left by the Presets case, the last in the table, which shows that
  // the plain key opened nothing.
  EXPECT_EQ(window_->helpViewer()->shownAnchor(), "helpAnchor_intro");
}

TEST_F(SettingsWindowTest, KeysThePanelLeavesReachItsWindowsCommands) {
  // A bare widget stands in for the image window: the panel needs only a parent whose actions
  // carry shortcuts.
  QWidget imageWindow;
  auto* command = new QAction("Command", &imageWindow);
  command->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
  imageWindow.addAction(command);
  auto* disabled = new QAction("Disabled", &imageWindow);
  disabled->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
  disabled->setEnabled(false);
  imageWindow.addAction(disabled);
  // A window the image window keeps above it has commands of its own.
  auto* other = new QWidget(&imageWindow, Qt::Tool);
  auto* othersCommand = new QAction("Other", other);
  othersCommand->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_J));
  int triggered = 0;
  // One counter serves the three commands, so a count of 0 after Ctrl+D and Ctrl+J means that
  // neither the disabled command nor the other window's ran.
  for (QAction* action : {command, disabled, othersCommand})
    QObject::connect(action, &QAction::triggered, [&triggered] { ++triggered; });
  auto* panel = new QVSettingsWindow(controller_, &imageWindow);
  QWidget* tabs = panel->panes();
  for (const Qt::Key key : {Qt::Key_D, Qt::Key_J}) QTest::keyClick(tabs, key, Qt::ControlModifier);
  EXPECT_EQ(triggered, 0);
  QTest::keyClick(tabs, Qt::Key_E, Qt::ControlModifier);
  EXPECT_EQ(triggered, 1);
  // A key a field takes stays with the field.
  auto* plain = new QAction("Plain", &imageWindow);
  plain->setShortcut(QKeySequence(Qt::Key_5));
  imageWindow.addAction(plain);
  QObject::connect(plain, &QAction::triggered, [&triggered] { ++triggered; });
  auto* field = panel->findChild<QLineEdit*>("contrastText");
  field->clear();
  QTest::keyClick(field, Qt::Key_5);
  EXPECT_EQ(field->text(), "5");
  EXPECT_EQ(triggered, 1);
  // The same key sent to the tabs, which have no use for a digit, does go on to the window's
  // command.
  QTest::keyClick(tabs, Qt::Key_5);
  EXPECT_EQ(triggered, 2);
  // The parent would delete the panel too, but only after locals declared later, such as the
  // counter, are gone.
  delete panel;
}

// The preview's jump and page keys are the image window's before a panel control's; a text
// field keeps them for its cursor.
TEST_F(SettingsWindowTest, JumpAndPageKeysGoToTheImageWindowBeforeTheControls) {
  QWidget imageWindow;
  std::vector<Qt::Key> scrolled;
  // The keys are sent in this order and compared with the recorded list, so a key that is lost,
  // doubled or out of turn fails.
  const std::vector<Qt::Key> all = {Qt::Key_Home, Qt::Key_End, Qt::Key_PageUp, Qt::Key_PageDown};
  for (const Qt::Key key : all) {
    auto* scroll = new QAction("Scroll", &imageWindow);
    scroll->setShortcut(QKeySequence(key));
    imageWindow.addAction(scroll);
    QObject::connect(scroll, &QAction::triggered, [&scrolled, key] { scrolled.push_back(key); });
  }
  auto* panel = new QVSettingsWindow(controller_, &imageWindow);
  panel->show();
  panel->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
  auto* slider = panel->findChild<QSlider*>("contrastSlider");
  slider->setFocus();
  const int before = slider->value();
  for (const Qt::Key key : all) QTest::keyClick(slider, key);
  EXPECT_EQ(scrolled, all);
  // A focused QSlider would itself jump to an end on Home or End, so an unchanged value shows that
  // the window took the keys first.
  EXPECT_EQ(slider->value(), before);
  auto* field = panel->findChild<QLineEdit*>("contrastText");
  field->setFocus();
  // The cursor is put at the end so that Home has somewhere to move it from.
  field->setCursorPosition(int(field->text().size()));
  QTest::keyClick(field, Qt::Key_Home);
  EXPECT_EQ(field->cursorPosition(), 0);
  EXPECT_EQ(scrolled.size(), 4u);
  delete panel;
}

// The image window offers the panel floating beside it the keys it has no command for: the
// arrows step the field being edited, Ctrl+? opens help at it; the window's own keys (its
// image steps, Ctrl+/ for the status bar) stay.
TEST_F(SettingsWindowTest, KeysTheImageWindowLeavesReachThePanel) {
  // The fixture's own panel is dropped, leaving the one beside the image window as the only panel
  // on this controller.
  window_.reset();
  QVImageWindowController::Setup setup;
  setup.defaults = &foundation::UserDefaults::standard();
  setup.prompt = &prompt_;
  setup.services = std::make_shared<ProcessorServices>();
  setup.display = std::make_shared<DisplayTransform>(nullptr);
  // The image window wants its key handler at construction, yet the panel needs that window as its
  // parent. The handler therefore captures this pointer by reference, and it must be set before a
  // key is sent.
  QVSettingsWindow* panel = nullptr;
  setup.panelKey = [&panel](const QKeyEvent& key) { return panel->takeImageWindowKey(key); };
  QVImageWindowController imageWindow(std::move(setup));
  panel = new QVSettingsWindow(controller_, &imageWindow);
  imageWindow.show();
  panel->show();
  // A value typed in the panel, then the keyboard goes to the image window's strip.
  panel->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
  auto* contrast = panel->findChild<QLineEdit*>("contrastText");
  contrast->setFocus();
  contrast->selectAll();
  QTest::keyClicks(contrast, "10");
  ASSERT_EQ(settings().contrast(), 10);
  imageWindow.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&imageWindow));
  // The keys go to the widget two levels above the thumbnail list, which takes the focus for the
  // strip.
  QWidget* strip = imageWindow.thumbListView()->parentWidget()->parentWidget();
  strip->setFocus();
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int contrast;
  };
  // The cases build on one another from the 10 typed above: up gives 11, Shift+up adds five for
  // 16, down gives 15, and the remaining keys must leave it there. Changing the order changes the
  // expected values.
  const Case cases[] = {
      {Qt::Key_Up, {}, 11},
      {Qt::Key_Up, Qt::ShiftModifier, 16},
      {Qt::Key_Down, {}, 15},
      {Qt::Key_Down, Qt::ControlModifier, 15},  // Ctrl leaves the panel's arrows alone
      {Qt::Key_Left, {}, 15},  // the window's previous-image key, though there is no image
      {Qt::Key_Right, {}, 15},
  };
  for (const Case& c : cases) {
    QTest::keyClick(strip, c.key, c.modifiers);
    EXPECT_EQ(settings().contrast(), c.contrast) << c.key << " " << c.modifiers.toInt();
  }
  EXPECT_EQ(contrast->text(), "15");
  QTest::keyClick(strip, Qt::Key_Slash, Qt::ControlModifier);
  // Ctrl+/ opens help when pressed in the panel, but here the image window has it as its own
  // command, so its status bar is hidden and no viewer is made.
  EXPECT_EQ(panel->helpViewer(), nullptr);
  EXPECT_TRUE(imageWindow.statusBar()->isHidden());
  QTest::keyClick(strip, Qt::Key_Question, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_NE(panel->helpViewer(), nullptr);
  // The contrast field is still the one being edited in the panel although the keyboard is in the
  // image window, so help opens there.
  EXPECT_EQ(panel->helpViewer()->shownAnchor(), "helpAnchor_contrast");
  // The hidden panel takes nothing.
  panel->hide();
  QTest::keyClick(strip, Qt::Key_Up);
  EXPECT_EQ(settings().contrast(), 15);
}

TEST_F(SettingsWindowTest, SendToBatchHandsOverTheCurrentImage) {
  auto* button = find<QPushButton>("sendToBatchButton");
  // With no image loaded the click must hand over nothing, not a list that is empty or holds null.
  button->click();
  EXPECT_TRUE(handedToBatch_.empty());
  const auto image = std::make_shared<QVImageDocument>();
  controller_->imageLoaded(image);
  button->click();
  ASSERT_EQ(handedToBatch_.size(), 1u);
  EXPECT_EQ(handedToBatch_[0], (std::vector<std::shared_ptr<BatchImageDocument>>{image}));
}

TEST_F(SettingsWindowTest, AWindowHoldingTheLastReferenceToItsControllerClosesCleanly) {
  auto controller = QVSettingsController::create(foundation::UserDefaults::standard(), prompt_);
  addPanelPanes(*controller, std::make_shared<panel_test::NoPanelProfiles>());
  // The local pointer is moved into the window, so destroying the window also releases the
  // controller; the widgets must be gone before the controls they follow.
  auto window = std::make_unique<QVSettingsWindow>(std::move(controller), nullptr);
  window->show();
  window.reset();  // the sanitizer catches a widget that outlives the controls it follows
}

TEST_F(SettingsWindowTest, AtItsOwnSizeEveryTabAndPopupShowsWhole) {
  window_->adjustSize();
  auto* tabs = window_->findChild<QTabWidget*>();
  ASSERT_TRUE(tabs);
  const QTabBar* bar = tabs->tabBar();
  for (int i = 0; i < tabs->count(); ++i) {
    // A tab that is cut off or scrolled out reaches beyond the bar's own rectangle.
    EXPECT_TRUE(bar->rect().contains(bar->tabRect(i))) << tabs->tabText(i).toStdString();
    // A page gets its real geometry when it is the current one, so it is shown and its events are
    // handled before widths are read.
    tabs->setCurrentIndex(i);
    QApplication::processEvents();
    for (const QComboBox* popup : tabs->currentWidget()->findChildren<QComboBox*>()) {
      // Popups on a page or row that is currently hidden have no meaningful width and are passed
      // over.
      if (!popup->isVisibleTo(window_.get())) continue;
      EXPECT_GE(popup->width(), popup->sizeHint().width())
          << tabs->tabText(i).toStdString() << " " << popup->objectName().toStdString();
    }
  }
}

}  // namespace
