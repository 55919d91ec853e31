/*
 * Drives the image window's toolbar and its customisation dialog through live Qt widgets, checking
 * item order, readouts, the stored configuration, icon contrast and the commands behind the items.
 * Each test opens user defaults on a preferences file in its own scratch directory, builds a
 * window over them and reads the outcome back from widgets found by object name. Where a test
 * needs a particular toolbar, it writes the configuration to the defaults before it opens the
 * window. After the dialog opens or closes, or a palette changes, settle() has to run before the
 * result is examined.
 */
#include "ui/imagewindow/image_window_toolbar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <set>
#include <string>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

#include "app/base/prompt_port.h"
#include "app/document/image_document.h"
#include "app/imagewindow/image_window_toolbar.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/user_defaults.h"
#include "tests/app/kit_raws.h"
#include "tests/support/qt/desktop_appearances.h"
#include "tests/support/qt/ink_contrast.h"
#include "tests/support/qt/main_queue_pump.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/srgb_services.h"
#include "tests/support/test_paths.h"
#include "ui/imagewindow/image_window.h"
#include "ui/imagewindow/toolbar_customize_dialog.h"

namespace {

namespace fs = std::filesystem;
namespace toolbar = image_window_toolbar;
using Items = std::vector<std::string>;

using test_support::SrgbServices;

// Under the non-text contrast of WCAG 2.1, what a control shows must stand out at least so far.
constexpr double kLeastIconContrast = 3.0;

// The toolbar's monochrome tools, by the titles of their buttons.
const char* const kMonochromeTools[] = {
    "Zoom In",     "Zoom Out",  "100% Toggle",           "Scale To Fit", "Rotate Left",
    "Rotate Right", "Arrow Tool", "Hand Tool", "White Balance Dropper", "Crop Tool",
    "Straighten Tool"};

// Where a button shows its icon: centred, as the style lays out an icon without text.
QRect iconArea(const QWidget& button, QSize iconSize) {
  // The result is in the button's own coordinates, so a caller that measures in a larger picture
  // must translate it. A 24 pixel wide icon in a 40 pixel wide button starts at x = 20 - 12 = 8.
  return QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, iconSize, button.rect());
}

// Answers each alert with 1 at once, without looking at it, so that a question from the window
// never leaves a test waiting for a person.
class DontSavePrompt : public PromptPort {
 public:
  int ask(const PromptAlert&) override { return 1; }
};

// Windows hold pointers into this fixture (the prompt and the list of turns), so they must be gone
// before it is. The tests see to that by keeping each window in a local variable.
class ImageWindowToolbarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's own thread takes the part of the main thread, and does so before a window exists
    // that could put work on the queue.
    dispatch::MainQueue::shared().become_main_thread();
    ::setenv("XDG_CONFIG_HOME", test_support::process_config_dir().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (scratch_ / "data").c_str(), 1);
  }

  // A window over the preferences file, as the next start of the program makes it.
  std::unique_ptr<QVImageWindowController> openWindow(foundation::UserDefaults& defaults) {
    // The defaults and the prompt are handed over as plain addresses and stay owned by the caller.
    // Declare the defaults before the window in a test, so that the window is destroyed first.
    QVImageWindowController::Setup setup;
    setup.defaults = &defaults;
    setup.prompt = &prompt_;
    setup.services = std::make_shared<SrgbServices>();
    setup.display = std::make_shared<DisplayTransform>(nullptr);
    // Records the direction asked for and turns nothing: true is clockwise.
    setup.rotateQuarterTurn = [this](bool clockwise) { turns_.push_back(clockwise); };
    auto window = std::make_unique<QVImageWindowController>(std::move(setup));
    // The width matters to the contrast test. Qt hides tools that do not fit a toolbar, and that
    // test skips hidden buttons yet expects to have measured each listed tool.
    window->resize(900, 700);
    return window;
  }

  // The identifiers of the toolbar's items, in order.
  static Items placed(QVImageWindowController& window) {
    // An item's identifier is the object name of its action, and separators are actions too, so
    // they appear in the result at their places.
    Items items;
    for (QAction* item : window.toolbar().toolBar()->actions())
      items.push_back(item->objectName().toStdString());
    return items;
  }

  // Finds the menu command by its text, triggers it and returns the dialog now visible, or null if
  // none is. The dialog is a child of the window, so the pointer must not be kept once it has been
  // closed; ask again for the next one.
  static ToolbarCustomizeDialog* openCustomization(QVImageWindowController& window) {
    for (QAction* item : window.findChildren<QAction*>())
      if (item->text() == "Customize Toolbar…") item->trigger();
    test_support::settle();
    // A dialog closed before may wait for its deletion.
    for (auto* dialog : window.findChildren<ToolbarCustomizeDialog*>("toolbarCustomizeDialog"))
      if (dialog->isVisible()) return dialog;
    return nullptr;
  }

  // Matches the identifier kept under UserRole, not the title shown. Without a match the current
  // row stays as it was; with several matches the last one ends up current.
  static void choose(QListWidget* list, std::string_view identifier) {
    for (int i = 0; i < list->count(); ++i)
      if (list->item(i)->data(Qt::UserRole).toString().toStdString() == identifier)
        list->setCurrentRow(i);
  }

  // The button is named by its object name, not its label. The press and release pass through the
  // widget's event handling, so a disabled button ignores them.
  static void click(QWidget* dialog, const char* button) {
    QTest::mouseClick(dialog->findChild<QPushButton*>(button), Qt::LeftButton);
  }

  // Must stay ahead of preferences_, whose initialiser uses it: members are initialised in the
  // order of declaration.
  test_support::ScratchDir scratch_;
  fs::path preferences_ = scratch_ / "Preferences.plist";
  DontSavePrompt prompt_;
  std::vector<bool> turns_;
};

TEST_F(ImageWindowToolbarTest, AFirstWindowShowsTheDefaultItemsSmallWithTheRGBReadout) {
  foundation::UserDefaults defaults(preferences_);
  auto window = openWindow(defaults);
  Items defaultItems(toolbar::defaultItemIdentifiers().begin(),
                     toolbar::defaultItemIdentifiers().end());
  EXPECT_EQ(placed(*window), defaultItems);
  // The four flags stand for the RGB, Lab, XYZ and position readouts, in that order.
  EXPECT_EQ(window->toolbar().readouts(), (toolbar::ReadoutItems{true, false, false, false}));
  const QSize small = window->toolbar().toolBar()->iconSize();
  ASSERT_NE(window->findChild<QLabel*>("rTextField"), nullptr);
  EXPECT_EQ(window->findChild<QLabel*>("xposTextField"), nullptr);  // not in the toolbar
  // Nothing is stored until the user changes the toolbar.
  EXPECT_FALSE(defaults.object(toolbar::kConfigurationKey));
  // A regular size shows larger tools.
  toolbar::Configuration regular = window->toolbar().configuration();
  regular.sizeMode = toolbar::SizeMode::Regular;
  // Applies a configuration to the open window directly, without the dialog. It comes after the
  // check that nothing is stored, which has to see the defaults untouched.
  window->toolbar().arrange(regular);
  EXPECT_GT(window->toolbar().toolBar()->iconSize().width(), small.width());
}

TEST_F(ImageWindowToolbarTest, ACustomisedToolbarIsStoredAndTheNextWindowShowsIt) {
  // Outlives the block below, so that the second window can be compared with what the first one
  // showed.
  Items arranged;
  {
    foundation::UserDefaults defaults(preferences_);
    auto window = openWindow(defaults);
    ToolbarCustomizeDialog* dialog = openCustomization(*window);
    ASSERT_NE(dialog, nullptr);
    auto* palette = dialog->findChild<QListWidget*>("availableItems");
    auto* items = dialog->findChild<QListWidget*>("toolbarItems");
    ASSERT_EQ(palette->count(), 17);
    // RGB out, XYZ in after the first separator, then moved to the front.
    items->setCurrentRow(0);
    click(dialog, "removeItem");
    choose(palette, toolbar::kXYZ);
    // Adding puts the entry behind the current row. With RGB gone the separator is row 0, so XYZ
    // lands in row 1, and one move up brings it to row 0.
    click(dialog, "addItem");
    EXPECT_EQ(items->item(1)->data(Qt::UserRole).toString().toStdString(), toolbar::kXYZ);
    click(dialog, "moveItemUp");
    // A second cursor tools item is refused.
    choose(palette, toolbar::kCursorTools);
    // The default toolbar already holds the cursor tools, so their entry in the palette is
    // disabled. The click below then shows that the list does not grow either.
    EXPECT_FALSE(palette->currentItem()->flags() & Qt::ItemIsEnabled);
    const int count = items->count();
    click(dialog, "addItem");
    EXPECT_EQ(items->count(), count);
    auto* display = dialog->findChild<QComboBox*>("displayMode");
    display->setCurrentIndex(display->findText("Text Only"));
    dialog->findChild<QCheckBox*>("smallSize")->setChecked(false);
    // Nothing changes in the window before the dialog is confirmed.
    EXPECT_EQ(placed(*window).front(), toolbar::kRGB);
    QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok),
                      Qt::LeftButton);
    test_support::settle();
    arranged = placed(*window);
    // The default list without its first item, RGB, and with XYZ put in front: the same result the
    // clicks above should give.
    Items expected(toolbar::defaultItemIdentifiers().begin() + 1,
                   toolbar::defaultItemIdentifiers().end());
    expected.insert(expected.begin(), std::string(toolbar::kXYZ));
    EXPECT_EQ(arranged, expected);
    EXPECT_EQ(window->toolbar().readouts(), (toolbar::ReadoutItems{false, false, true, false}));
    EXPECT_EQ(window->toolbar().toolBar()->toolButtonStyle(), Qt::ToolButtonTextOnly);
    ASSERT_NE(window->findChild<QLabel*>("XTextField"), nullptr);
    EXPECT_EQ(window->findChild<QLabel*>("rTextField"), nullptr);
    // The window goes before the defaults are saved, so it can change nothing after the file is
    // written.
    window.reset();
    ASSERT_TRUE(defaults.synchronize());
  }
  // A new object on the same path shares nothing with the first one but the file, so what the
  // second window shows has been through the disk.
  foundation::UserDefaults later(preferences_);
  auto window = openWindow(later);
  EXPECT_EQ(placed(*window), arranged);
  EXPECT_EQ(window->toolbar().configuration().sizeMode, toolbar::SizeMode::Regular);
  EXPECT_EQ(window->toolbar().toolBar()->toolButtonStyle(), Qt::ToolButtonTextOnly);
}

TEST_F(ImageWindowToolbarTest, CancellingOrRestoringTheDefaultsChangesNothingElse) {
  foundation::UserDefaults defaults(preferences_);
  toolbar::Configuration stored;
  stored.items = {std::string(toolbar::kScale), std::string(toolbar::kSpace)};
  toolbar::writeConfiguration(defaults, stored);
  auto window = openWindow(defaults);
  ToolbarCustomizeDialog* dialog = openCustomization(*window);
  ASSERT_NE(dialog, nullptr);
  dialog->findChild<QListWidget*>("toolbarItems")->setCurrentRow(0);
  click(dialog, "removeItem");
  // The removal was made only in the dialog's list, so rejecting it must leave both stored items
  // in the window.
  dialog->reject();
  test_support::settle();
  EXPECT_EQ(placed(*window), stored.items);
  dialog = openCustomization(*window);
  ASSERT_NE(dialog, nullptr);
  click(dialog, "restoreDefaultItems");
  dialog->accept();
  test_support::settle();
  // Accepting has to reach both places: the toolbar on screen and the stored configuration. They
  // are compared whole, not just by their items.
  EXPECT_EQ(window->toolbar().configuration(), toolbar::defaultConfiguration());
  EXPECT_EQ(toolbar::readConfiguration(defaults), toolbar::defaultConfiguration());
}

TEST_F(ImageWindowToolbarTest, ADamagedStoredListShowsWhatTheWindowCanShow) {
  foundation::UserDefaults defaults(preferences_);
  defaults.set(toolbar::kConfigurationKey,
               foundation::PlistDictionary{
                   {"TB Item Identifiers",
                    foundation::PlistArray{"QVGone", "QVLab", "QVLab", int64_t{3},
                                           "NSToolbarSeparatorItem", "NSToolbarSeparatorItem",
                                           "QVPosition"}}});
  auto window = openWindow(defaults);
  // Seven entries become four: the unknown QVGone, the second QVLab and the number are dropped,
  // while both separators stay, since a separator may repeat. The order of the rest is kept.
  EXPECT_EQ(placed(*window), (Items{"QVLab", "NSToolbarSeparatorItem", "NSToolbarSeparatorItem",
                                    "QVPosition"}));
  EXPECT_EQ(window->toolbar().readouts(), (toolbar::ReadoutItems{false, true, false, true}));
}

TEST_F(ImageWindowToolbarTest, EveryToolStandsOutOfTheToolbarInALightAndADarkAppearance) {
  foundation::UserDefaults defaults(preferences_);
  toolbar::Configuration tools;
  for (std::string_view identifier : toolbar::allowedItemIdentifiers())
    if (toolbar::itemDescription(identifier)->content == toolbar::ItemContent::Image ||
        identifier == toolbar::kCursorTools || identifier == toolbar::kClipWarnings)
      tools.items.emplace_back(identifier);
  // iconArea() takes the icon to be centred, which holds only for buttons without text.
  tools.displayMode = toolbar::DisplayMode::IconOnly;
  toolbar::writeConfiguration(defaults, tools);
  auto window = openWindow(defaults);
  window->show();
  QToolBar* bar = window->toolbar().toolBar();
  // The window is made in the application's appearance; each one after is a change while it
  // runs.
  for (const auto& appearance : test_support::kDesktopAppearances) {
    SCOPED_TRACE(appearance.name);
    window->setPalette(appearance.palette);
    test_support::settle();
    const QImage shot = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Collects titles rather than a count, so two buttons with one title count once. Comparing its
    // size with the list afterwards keeps the loop from passing with tools it never found.
    std::set<std::string> measured;
    for (QToolButton* button : bar->findChildren<QToolButton*>()) {
      const QAction* shown = button->defaultAction();
      if (!shown || !button->isVisible()) continue;
      const std::string title = shown->text().toStdString();
      if (std::find(std::begin(kMonochromeTools), std::end(kMonochromeTools), title) ==
          std::end(kMonochromeTools))
        continue;
      // Mapped to the bar because the picture is of the bar, while the cursor tools sit inside a
      // widget of their own. A button at x = 30 in a container at x = 200 is found at x = 230.
      const QRect place(button->mapTo(bar, QPoint()), button->size());
      const QRect icon = iconArea(*button, bar->iconSize()).translated(place.topLeft());
      EXPECT_GE(test_support::inkContrast(shot, place, icon), kLeastIconContrast) << title;
      measured.insert(title);
    }
    EXPECT_EQ(measured.size(), std::size(kMonochromeTools));
  }
}

TEST_F(ImageWindowToolbarTest, TheCustomisationListsInkTheirImagesAsTheirText) {
  foundation::UserDefaults defaults(preferences_);
  // None of the tools in the toolbar: the list offers them all, none disabled.
  toolbar::Configuration bare;
  bare.items = {std::string(toolbar::kScale)};
  toolbar::writeConfiguration(defaults, bare);
  auto window = openWindow(defaults);
  ToolbarCustomizeDialog* dialog = openCustomization(*window);
  ASSERT_NE(dialog, nullptr);
  auto* list = dialog->findChild<QListWidget*>("availableItems");
  for (const auto& appearance : test_support::kDesktopAppearances) {
    SCOPED_TRACE(appearance.name);
    dialog->setPalette(appearance.palette);
    test_support::settle();
    // The viewport is grabbed, not the list, because visualItemRect() answers in viewport
    // coordinates; the frame around it would shift each rectangle.
    const QImage shot = list->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int measured = 0;
    for (int row = 0; row < list->count(); ++row) {
      const QListWidgetItem* entry = list->item(row);
      if (entry->icon().isNull()) continue;
      // The image leads the entry, in a square as tall as the entry before its title.
      const QRect place = list->visualItemRect(entry);
      // An entry 24 pixels tall gives a 24 by 24 square at its left edge, which keeps the title's
      // ink out of the measurement.
      const QRect image(place.topLeft(), QSize(place.height(), place.height()));
      EXPECT_GE(test_support::inkContrast(shot, image, image), kLeastIconContrast)
          << entry->text().toStdString();
      ++measured;
    }
    EXPECT_EQ(measured, 6);  // zoom in and out, 100%, scale to fit, both turns
  }
  dialog->reject();
  test_support::settle();
}

TEST_F(ImageWindowToolbarTest, TheItemsRunTheWindowsCommands) {
  const auto paths = test_support::write_kit_raws(scratch_.path(), {"one.dng"});
  foundation::UserDefaults defaults(preferences_);
  toolbar::Configuration all;
  for (std::string_view identifier : toolbar::allowedItemIdentifiers())
    all.items.emplace_back(identifier);
  toolbar::writeConfiguration(defaults, all);
  auto window = openWindow(defaults);
  auto document = QVImageDocument::initWithContentsOfURL(paths[0], {});
  ASSERT_TRUE(document);
  // The document is added and selected first, so that the zoom commands below have an image to
  // work on.
  window->core().addImageDocument(document);
  window->core().selectImageDocument(document);
  test_support::settle();
  QToolBar* bar = window->toolbar().toolBar();
  // Looks an item up by identifier and reports a missing one by name. The cast on the last return
  // gives both returns the same type, as the lambda's deduced return type requires.
  const auto item = [bar](std::string_view identifier) {
    for (QAction* action : bar->actions())
      if (action->objectName().toStdString() == identifier) return action;
    ADD_FAILURE() << identifier;
    return static_cast<QAction*>(nullptr);
  };
  EXPECT_EQ(item(toolbar::kZoomIn)->toolTip(), "Zoom image in");
  window->toolbar().scaleField()->setText("50");
  // Setting the text does not emit this signal, so it is sent by hand as if Return had been
  // pressed. The field takes a percentage: 50 becomes a scale of 0.5.
  emit window->toolbar().scaleField()->returnPressed();
  EXPECT_FLOAT_EQ(window->core().zoom().scale(), 0.5f);
  item(toolbar::kZoomIn)->trigger();
  EXPECT_GT(window->core().zoom().scale(), 0.5f);
  // Each zoom step starts from the scale the one before it left, so the order of these commands is
  // part of the test.
  item(toolbar::kToggleZoom)->trigger();
  EXPECT_FLOAT_EQ(window->core().zoom().scale(), 1.0f);
  item(toolbar::kZoomOut)->trigger();
  EXPECT_LT(window->core().zoom().scale(), 1.0f);
  item(toolbar::kScaleToFit)->trigger();
  EXPECT_TRUE(window->core().zoom().scaleToFitMode());
  item(toolbar::kRotateRight)->trigger();
  item(toolbar::kRotateLeft)->trigger();
  EXPECT_EQ(turns_, (std::vector<bool>{true, false}));
  // The cursor tools item holds the tool segments: clicking one checks it.
  auto* tools = qobject_cast<QWidgetAction*>(item(toolbar::kCursorTools));
  ASSERT_NE(tools, nullptr);
  const auto buttons = tools->defaultWidget()->findChildren<QToolButton*>();
  ASSERT_EQ(buttons.size(), 5);
  // The index relies on the order in which the buttons were added to their parent: the crop tool
  // is the fourth of five. The text check below fails if that order changes.
  buttons[3]->click();
  EXPECT_TRUE(buttons[3]->defaultAction()->isChecked());
  EXPECT_EQ(buttons[3]->defaultAction()->text(), "Crop Tool");
  // The customise item opens the dialog.
  item(toolbar::kCustomize)->trigger();
  test_support::settle();
  // No name is needed for the search, as this test has opened no other dialog of this type.
  auto* dialog = window->findChild<ToolbarCustomizeDialog*>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
}

}  // namespace
