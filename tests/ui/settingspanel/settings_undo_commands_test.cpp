// The Edit menu's Undo and Redo and their keys, driven offscreen through the real widgets: the
// image window with one image, the settings panel beside it, keys and mouse events from QTest.
#include "ui/settingspanel/settings_undo_commands.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEnterEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTest>

#include "tests/app/kit_raws.h"
#include "tests/app/settingspanel/panel_fixture.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/srgb_services.h"
#include "ui/imagewindow/image_view.h"
#include "ui/imagewindow/image_window.h"
#include "ui/settingspanel/settings_window.h"
#include "ui/settingspanel/slider_field_row.h"

namespace {

namespace fs = std::filesystem;

class SettingsUndoCommandsTest : public panel_test::PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    QVImageWindowController::Setup setup;
    setup.defaults = &defaults_;
    setup.prompt = &prompt_;
    setup.services = std::make_shared<test_support::SrgbServices>();
    setup.display = std::make_shared<DisplayTransform>(nullptr);
    setup.imageLoaded = [this](const ImageWindowCore::Document& d) { controller_->imageLoaded(d); };
    window_ = std::make_unique<QVImageWindowController>(std::move(setup));
    const auto paths = test_support::write_kit_raws(scratch_.path(), {"one.dng"});
    document_ = QVImageDocument::initWithContentsOfURL(paths.front(), {});
    ASSERT_TRUE(document_);
    window_->core().addImageDocument(document_);
    window_->core().selectImageDocument(document_);
    ASSERT_EQ(controller_->currentImageDocument(), document_);
    panel_ = new QVSettingsWindow(controller_, window_.get());
    commands_ = addEditMenu(*window_, controller_);
    window_->resize(700, 500);
    window_->show();
    panel_->panes()->setCurrentIndex(0);  // the Exp pane
    panel_->show();
    controller_->switchToCustom();
    history().removeAllActions();
  }
  void TearDown() override { window_.reset(); }

  UndoManager& history() { return document_->undoManager(); }
  template <class Widget>
  Widget* find(const char* name) {
    auto* widget = panel_->findChild<Widget*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  // A tool window counts as active with its parent: wait for the window itself.
  static void activate(QWidget* window) {
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }));
  }
  // Presses the slider's handle at the middle (its value 0) and drags it right by `by` pixels.
  void drag(const char* slider, int by) {
    auto* widget = find<QVSettingsSlider>(slider);
    const QPointF from(widget->width() / 2.0, widget->height() / 2.0);
    const QPointF to = from + QPointF(by, 0);
    const auto send = [widget](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
      QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
      QApplication::sendEvent(widget, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
  }
  // Types `text` over the field's text, as a user who selected it all.
  void typeOver(QLineEdit* field, const char* text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
  }
  static void ctrlZ(QWidget* at) { QTest::keyClick(at, Qt::Key_Z, Qt::ControlModifier); }
  static void ctrlShiftZ(QWidget* at) {
    QTest::keyClick(at, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  }
  // The Edit menu as it shows when opened.
  QMenu* openEditMenu() {
    auto* menu = window_->findChild<QMenu*>("editMenu");
    menu->popup(window_->mapToGlobal(QPoint(10, 10)));
    return menu;
  }

  test_support::ScratchDir scratch_;
  foundation::UserDefaults defaults_{scratch_ / "defaults.plist"};
  std::shared_ptr<QVImageDocument> document_;
  std::unique_ptr<QVImageWindowController> window_;
  QVSettingsWindow* panel_ = nullptr;
  SettingsUndoCommands* commands_ = nullptr;
};

// Slider moves take the panel's focus into their fields; Ctrl+Z still undoes each of them, from
// the image window and from the focused field, and leaves the focus where it was.
TEST_F(SettingsUndoCommandsTest, CtrlZUndoesFromTheImageWindowAndFromAFocusedField) {
  drag("contrastSlider", 30);
  drag("hueSlider", 30);
  const int contrast = settings().contrast();
  const int hue = settings().hue();
  ASSERT_GT(contrast, 0);
  ASSERT_GT(hue, 0);
  EXPECT_EQ(panel_->focusWidget(), find<QLineEdit>("hueText"));

  activate(window_.get());
  QWidget* view = window_->imageView();
  view->setFocus();
  ctrlZ(view);
  EXPECT_EQ(settings().hue(), 0);
  EXPECT_EQ(settings().contrast(), contrast);
  ctrlShiftZ(view);
  EXPECT_EQ(settings().hue(), hue);
  ctrlZ(view);
  EXPECT_EQ(settings().hue(), 0);
  EXPECT_EQ(QApplication::focusWidget(), view);
  EXPECT_EQ(panel_->focusWidget(), find<QLineEdit>("hueText"));

  // In the panel, a field the user focused keeps the focus through undo and redo of another.
  activate(panel_);
  auto* exposure = find<QLineEdit>("exposureText");
  const QString shown = exposure->text();
  exposure->setFocus();
  ctrlZ(exposure);
  EXPECT_EQ(settings().contrast(), 0);
  EXPECT_FALSE(history().canUndo());
  EXPECT_EQ(QApplication::focusWidget(), exposure);
  QTest::keyClick(exposure, Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(settings().contrast(), contrast);
  ctrlShiftZ(exposure);
  EXPECT_EQ(settings().hue(), hue);
  EXPECT_EQ(QApplication::focusWidget(), exposure);
  EXPECT_EQ(exposure->text(), shown);
}

TEST_F(SettingsUndoCommandsTest, TypingFiftyThenEnterIsOneStep) {
  activate(panel_);
  auto* field = find<QLineEdit>("contrastText");
  typeOver(field, "50");
  EXPECT_EQ(settings().contrast(), 50);  // the preview follows the typing
  EXPECT_FALSE(history().canUndo());
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(history().undoActionName(), "Contrast");

  ctrlZ(field);
  EXPECT_EQ(settings().contrast(), 0);
  EXPECT_EQ(field->text(), "0");
  EXPECT_FALSE(history().canUndo());
  EXPECT_EQ(QApplication::focusWidget(), field);
  ctrlShiftZ(field);
  EXPECT_EQ(settings().contrast(), 50);
  EXPECT_EQ(field->text(), "50");

  // Leaving the field commits as Enter does.
  typeOver(field, "-20");
  find<QLineEdit>("hueText")->setFocus();
  EXPECT_EQ(history().undoActionName(), "Contrast");
  ctrlZ(find<QLineEdit>("hueText"));
  EXPECT_EQ(settings().contrast(), 50);
}

// While a field holds typing not yet committed, Ctrl+Z is the field's own text undo.
TEST_F(SettingsUndoCommandsTest, AFieldBeingTypedInUndoesItsOwnTypingFirst) {
  drag("hueSlider", 30);
  const int hue = settings().hue();
  activate(panel_);
  auto* field = find<QLineEdit>("contrastText");
  typeOver(field, "7");
  ASSERT_EQ(settings().contrast(), 7);
  ctrlZ(field);
  EXPECT_EQ(field->text(), "0");
  EXPECT_EQ(settings().contrast(), 0);
  EXPECT_EQ(settings().hue(), hue);
  EXPECT_EQ(history().undoActionName(), "Hue");
  // Its typing undone, the field lets the next Ctrl+Z go to the history.
  ctrlZ(field);
  EXPECT_EQ(settings().hue(), 0);
  EXPECT_EQ(settings().contrast(), 0);
}

// On an image still at its camera defaults, a typed value and the switch to custom settings it
// makes are one step: Ctrl+Z takes both back, Redo is named after the value, and typing the
// field's own undo took back leaves no step at all.
TEST_F(SettingsUndoCommandsTest, TheFirstTypedValueAndItsSwitchToCustomAreOneStep) {
  controller_->setCurrentSettings(nullptr, kSettingsCameraDefault);
  history().removeAllActions();
  auto* popup = find<QComboBox>(kSettingsPopupControl);
  const QString cameraDefault = popup->currentText();
  activate(panel_);
  auto* field = find<QLineEdit>("contrastText");

  typeOver(field, "7");
  EXPECT_EQ(popup->currentText().toStdString(), "Custom");
  ctrlZ(field);  // the field's own undo
  ASSERT_EQ(settings().contrast(), 0);
  ctrlZ(field);  // commits the typing that came to nothing
  EXPECT_EQ(popup->currentText().toStdString(), cameraDefault.toStdString());
  EXPECT_FALSE(history().canUndo());
  EXPECT_FALSE(history().canRedo()) << history().redoMenuItemTitle();

  typeOver(field, "50");
  QTest::keyClick(field, Qt::Key_Return);
  commands_->refresh();
  EXPECT_EQ(commands_->undoItem()->text(), "Undo Contrast");
  ctrlZ(field);
  EXPECT_EQ(settings().contrast(), 0);
  EXPECT_EQ(popup->currentText().toStdString(), cameraDefault.toStdString());
  EXPECT_FALSE(history().canUndo()) << history().undoMenuItemTitle();
  EXPECT_EQ(commands_->redoItem()->text(), "Redo Contrast");
  ctrlShiftZ(field);
  EXPECT_EQ(settings().contrast(), 50);
  EXPECT_EQ(popup->currentText().toStdString(), "Custom");
  EXPECT_EQ(commands_->undoItem()->text(), "Undo Contrast");
  ctrlZ(field);
  EXPECT_EQ(settings().contrast(), 0);
  EXPECT_EQ(popup->currentText().toStdString(), cameraDefault.toStdString());
}

TEST_F(SettingsUndoCommandsTest, TheEditMenuNamesTheStepItWouldTake) {
  QMenu* menu = openEditMenu();
  QAction* undo = commands_->undoItem();
  QAction* redo = commands_->redoItem();
  EXPECT_EQ(undo->text(), "Undo");
  EXPECT_FALSE(undo->isEnabled());
  EXPECT_EQ(redo->text(), "Redo");
  EXPECT_FALSE(redo->isEnabled());
  menu->hide();

  drag("exposureSlider", 20);
  drag("contrastSlider", 20);
  menu = openEditMenu();
  EXPECT_EQ(undo->text(), "Undo Contrast");
  EXPECT_TRUE(undo->isEnabled());
  EXPECT_FALSE(redo->isEnabled());
  undo->trigger();
  EXPECT_EQ(undo->text(), "Undo Exposure");
  EXPECT_EQ(redo->text(), "Redo Contrast");
  EXPECT_TRUE(redo->isEnabled());
  menu->hide();
  EXPECT_EQ(settings().contrast(), 0);
  redo->trigger();
  EXPECT_GT(settings().contrast(), 0);
  // The menu comes first in the image window's menu bar (the application puts File before it).
  EXPECT_EQ(window_->menuBar()->actions().value(0)->menu(), menu);
}

// The pointer coming into the panel from the image window gives the panel the keyboard; coming
// from any other window it does not.
TEST_F(SettingsUndoCommandsTest, ThePointerEnteringThePanelFromTheImageWindowGivesItTheKeyboard) {
  const auto enter = [this] {
    QEnterEvent event(QPointF(5, 5), QPointF(5, 5), panel_->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(panel_, &event);
  };
  QWidget other;
  other.show();
  activate(&other);
  enter();
  QTest::qWait(50);
  EXPECT_EQ(QApplication::activeWindow(), &other);
  activate(window_.get());
  enter();
  EXPECT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == panel_; }));
}

}  // namespace
