// The application's Help menu and the settings panel's commands in the image window's Settings
// menu, as the application adds them to the window, driven offscreen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QTextBrowser>
#include <QUrl>

#include "app/base/menu_validation.h"
#include "app/launch/lightroom_plugin.h"
#include "app/launch/web_pages.h"
#include "app/settingspanel/help_anchors.h"
#include "app/settingspanel/help_book.h"
#include "tests/app/kit_raws.h"
#include "tests/app/settingspanel/panel_fixture.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/srgb_services.h"
#include "ui/app/about_panel.h"
#include "ui/app/ack_window.h"
#include "ui/app/help_menu.h"
#include "ui/app/settings_menu_commands.h"
#include "ui/imagewindow/image_window.h"
#include "ui/imagewindow/menu_validator.h"
#include "ui/settingspanel/help_viewer.h"
#include "ui/settingspanel/settings_window.h"

namespace {

namespace fs = std::filesystem;

// Builds an image window holding three documents, with the first selected, and attaches the
// settings panel's commands and the Help menu to it. Prompts and opened web pages are recorded, so
// tests drive the menu items and then inspect `prompt_.asked` and `opened_`.
class ApplicationMenusTest : public panel_test::PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    ::setenv("XDG_DATA_HOME", (scratch_ / "data").c_str(), 1);
    // Nothing in the fixture fills this folder. Tests that need the real resources call
    // `useResources` again before triggering their item.
    useResources(scratch_ / "resources");
    paths_ = test_support::write_kit_raws(scratch_.path(), {"one.dng", "two.dng", "three.dng"});
    QVImageWindowController::Setup setup;
    setup.defaults = &defaults_;
    setup.prompt = &prompt_;
    setup.services = std::make_shared<test_support::SrgbServices>();
    setup.display = std::make_shared<DisplayTransform>(nullptr);
    // `controller_` is looked up when an image loads, not when the lambda is made, so the callback
    // follows whatever the fixture holds at that moment.
    setup.imageLoaded = [this](const ImageWindowCore::Document& d) { controller_->imageLoaded(d); };
    window_ = std::make_unique<QVImageWindowController>(std::move(setup));
    for (const fs::path& path : paths_) {
      documents_.push_back(QVImageDocument::initWithContentsOfURL(path, {}));
      ASSERT_TRUE(documents_.back());
      window_->core().addImageDocument(documents_.back());
    }
    window_->core().selectImageDocument(documents_.front());
    panel_ = new QVSettingsWindow(controller_, window_.get());
    addPanelSettingsCommands(*window_, panel_->presetsPane());
    // The page opener stores the address as a string in place of starting a browser, which lets a
    // test compare the addresses in the order they were triggered.
    addHelpMenu(*window_, {panel_, &prompt_, [this](const QUrl& page) {
                             opened_.push_back(page.toString().toStdString());
                           }});
  }
  void TearDown() override {
    window_.reset();
    ::unsetenv("OR_RESOURCES_DIR");
  }
  void useResources(const fs::path& folder) { ::setenv("OR_RESOURCES_DIR", folder.c_str(), 1); }
  // Finds an action by its visible text, with the mnemonic `&` removed. Validation runs first, so
  // the enabled state a caller checks matches the present selection and documents. A missing title
  // records a failure and returns null, which callers here dereference directly.
  QAction* item(const QString& title) {
    window_->menuValidator().validateAll();
    for (QAction* action : window_->findChildren<QAction*>())
      if (QString(action->text()).remove('&') == title) return action;
    ADD_FAILURE() << "no item " << title.toStdString();
    return nullptr;
  }
  fs::path installedPlugin() const {
    return scratch_ / "data" / lightroom_plugin::kModulesFolder / lightroom_plugin::kBundleName;
  }

  // Declared before `defaults_`, whose initializer builds its path from this folder. Members are
  // constructed in declaration order, so moving it below would use it before it exists.
  test_support::ScratchDir scratch_;
  foundation::UserDefaults defaults_{scratch_ / "defaults.plist"};
  std::vector<fs::path> paths_;
  std::vector<std::shared_ptr<QVImageDocument>> documents_;
  std::unique_ptr<QVImageWindowController> window_;
  QVSettingsWindow* panel_ = nullptr;
  std::vector<std::string> opened_;
};

TEST_F(ApplicationMenusTest, EachWebPageItemOpensItsOwnAddress) {
  std::vector<std::string> expected;
  for (const WebPage& page : webPages()) {
    window_->findChild<QAction*>(page.command)->trigger();
    expected.push_back(page.address);
    // Searching backwards from position 0 can match at the very start or not at all, so this is a
    // prefix test.
    EXPECT_EQ(expected.back().rfind("https://", 0), 0u) << page.command;
  }
  EXPECT_EQ(webPages().size(), 5u);
  EXPECT_EQ(opened_, expected);
  // Sorting puts equal addresses side by side, where `adjacent_find` can see them. It has to come
  // after the comparison with `opened_`, which depends on the order of triggering.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(std::adjacent_find(expected.begin(), expected.end()), expected.end());
}

TEST_F(ApplicationMenusTest, TheKeysPageListsEveryMenuKey) {
  item("Keyboard Shortcuts")->trigger();
  HelpViewer* viewer = panel_->helpViewer();
  ASSERT_NE(viewer, nullptr);
  EXPECT_TRUE(viewer->isVisible());
  EXPECT_EQ(viewer->shownAnchor(), kKeyboardShortcutsAnchor);
  const QString page = viewer->toPlainText();
  // Each row: the keys, then the menu and the command.
  const QStringList lines = page.split('\n');
  int listed = 0;
  for (const QAction* action : window_->findChildren<QAction*>()) {
    if (action->shortcut().isEmpty()) continue;
    const QString keys = action->shortcut().toString(QKeySequence::NativeText);
    // The keys must fill a whole line of the page's plain text, and the line after it must end
    // with the command's name. Only the ending is compared because the menu comes first on that
    // line.
    const auto row = std::find(lines.begin(), lines.end(), keys);
    ASSERT_NE(row, lines.end()) << keys.toStdString();
    ASSERT_NE(row + 1, lines.end());
    EXPECT_TRUE(row[1].endsWith(QString(action->text()).remove('&'))) << row[1].toStdString();
    ++listed;
  }
  // Without a lower bound the loop would also pass if no action had a shortcut at all.
  EXPECT_GT(listed, 30);
  for (const char* own : {"Ctrl+Shift+V", "Ctrl+Z / Ctrl+Shift+Z", "Hand tool while held"})
    EXPECT_TRUE(page.contains(own)) << own;
}

TEST_F(ApplicationMenusTest, HelpOpensAtTheShownPane) {
  panel_->panes()->setCurrentIndex(0);
  item("Ostravel Rezaruvav Help")->trigger();
  // The expected anchor is worked out from the first tab's title with no item selected. If that
  // lookup yields nothing, the viewer should be at the introduction.
  const auto expected = helpAnchorNameForSelectedItem(
      "", panel_->panes()->tabText(0).toStdString());
  EXPECT_EQ(panel_->helpViewer()->shownAnchor(), expected.value_or(kHelpIntroAnchor));
}

TEST_F(ApplicationMenusTest, ThePluginInstallsTwiceAndAMissingOneIsReported) {
  // The plug-in we ship.
  useResources(OR_SOURCE_RESOURCES_DIR);
  item("Install Lightroom Plug-in…")->trigger();
  // The second run finds the plug-in already in place and must still report success, as the list
  // of prompts below checks.
  item("Install Lightroom Plug-in…")->trigger();
  EXPECT_TRUE(fs::is_regular_file(installedPlugin() / "Info.lua"));
  // From here the source of the plug-in is absent. The failed install must report an error and
  // leave the copy from the earlier runs intact, hence the repeated check of `Info.lua`.
  useResources(scratch_ / "no resources");
  item("Install Lightroom Plug-in…")->trigger();
  EXPECT_EQ(prompt_.asked,
            (std::vector<std::string>{"Lightroom Plug-in Installed.", "Lightroom Plug-in Installed.",
                                      "Install Lightroom Plug-in Error."}));
  EXPECT_TRUE(fs::is_regular_file(installedPlugin() / "Info.lua"));
}

TEST_F(ApplicationMenusTest, TheAcknowledgementsNameTheLibrariesWeShip) {
  useResources(OR_SOURCE_RESOURCES_DIR);
  item("Acknowledgements")->trigger();
  auto& window = QVAckWindowController::sharedAckWindowController(nullptr);
  EXPECT_TRUE(window.isVisible());
  const QString text = window.textView()->toPlainText();
  for (const char* library : {"Qt 6", "Little CMS", "libtiff", "libjpeg-turbo", "libpng", "libjxl",
                              "libheif", "OpenJPEG", "OpenEXR", "LibRaw", "Exempi", "libplist",
                              "TinyXML-2", "zlib", "libxcb", "LGPL"})
    EXPECT_TRUE(text.contains(library)) << library;
  // Triggering the item again must reuse the same window, so the addresses are compared.
  item("Acknowledgements")->trigger();
  EXPECT_EQ(&QVAckWindowController::sharedAckWindowController(nullptr), &window);
}

// Relies on the empty resources location chosen in `SetUp`: with no text to load, the window shows
// its built-in sentence.
TEST_F(ApplicationMenusTest, WithoutItsTextTheAcknowledgementsKeepTheirOwnLine) {
  item("Acknowledgements")->trigger();
  EXPECT_EQ(QVAckWindowController::sharedAckWindowController(nullptr).textView()->toPlainText(),
            "Ostravel Rezaruvav is built on free software.");
}

TEST_F(ApplicationMenusTest, TheAboutPanelIsMadeOnceAndKept) {
  item("About Ostravel Rezaruvav")->trigger();
  QWidget& about = sharedAboutPanel(nullptr);
  EXPECT_TRUE(about.isVisible());
  EXPECT_EQ(about.windowTitle(), "About Ostravel Rezaruvav");
  EXPECT_TRUE(about.findChild<QLabel*>("aboutVersion")->text().startsWith("Version "));
  // Closing must hide the panel without destroying it. The next trigger has to show the same
  // object again.
  about.close();
  item("About Ostravel Rezaruvav")->trigger();
  EXPECT_EQ(&sharedAboutPanel(nullptr), &about);
  EXPECT_TRUE(about.isVisible());
}

TEST_F(ApplicationMenusTest, CopiedSettingsPasteOntoEverySelectedImage) {
  controller_->switchToCustom();
  settings().setVibrance(40);
  // Nothing copied yet: pasting changes nothing.
  item("Select All Images")->trigger();
  item("Paste Settings to Selected Images")->trigger();
  EXPECT_FALSE(documents_[1]->isDocumentEdited());
  item("Copy Settings")->trigger();
  // Narrows the selection to the third image, so the paste can be seen to reach that one while the
  // second keeps its own vibrance.
  item("Deselect All Images")->trigger();
  window_->core().selectImageDocument(documents_[2]);
  item("Paste Settings to Selected Images")->trigger();
  EXPECT_EQ(documents_[2]->currentSettings()->vibrance(), 40);
  EXPECT_EQ(documents_[2]->currentSettingsType(), kSettingsCustom);
  EXPECT_NE(documents_[1]->currentSettings()->vibrance(), 40);
  // No new copy is made here: the settings copied earlier must survive the first paste and then
  // reach the second image too.
  item("Select All Images")->trigger();
  item("Paste Settings to Selected Images")->trigger();
  EXPECT_EQ(documents_[1]->currentSettings()->vibrance(), 40);
}

TEST_F(ApplicationMenusTest, ImageCommandsAreOffWithoutAnImage) {
  const char* needImage[] = {"Paste Settings to Selected Images", "Make Camera Default…",
                             "Reset Camera Default"};
  // Checking that the items start out enabled shows that closing the images is what turns them off
  // later.
  for (const char* title : needImage) EXPECT_TRUE(item(title)->isEnabled()) << title;
  // One pass for each of the three documents that `SetUp` adds. The item is looked up again every
  // time, which also revalidates the menus.
  for (int i = 0; i < 3; ++i) item("Close Selected Images")->trigger();
  for (const char* title : needImage) EXPECT_FALSE(item(title)->isEnabled()) << title;
  for (const char* title : {"Copy Settings", "Save Settings As…", "Keyboard Shortcuts"})
    EXPECT_TRUE(item(title)->isEnabled()) << title;
}

}  // namespace
