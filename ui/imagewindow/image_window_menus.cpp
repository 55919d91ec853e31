/*
 * Builds the window's menu bar and runs the commands behind it. Constant tables pair titles with
 * tags and shortcuts, the builders turn them into actions, and a tag can serve twice: as the
 * argument handed to the thumbnail strip model and as the key by which the validator asks for the
 * item's state. Window items are judged from a snapshot of the window, application items from the
 * preferences and whether an image is open. buildMenus has to create the validator before it adds
 * tagged items, and it fills the list of colour swatch items that the marks menu finishes by
 * painting. Commands that change the strip report through stripChanged afterwards.
 */
#include <array>
#include <filesystem>
#include <iterator>
#include <span>

#include <QActionGroup>
#include <QDesktopServices>
#include <QIcon>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QUrl>

#include "app/imagewindow/application_commands.h"
#include "app/imagewindow/thumb_strip_model.h"
#include "app/imagewindow/thumbnail_pane.h"
#include "app/metadata/document_metadata.h"
#include "color/dng_camera_color.h"
#include "ui/imagewindow/image_view.h"
#include "ui/imagewindow/image_window.h"
#include "ui/imagewindow/image_window_toolbar.h"
#include "ui/imagewindow/menu_validator.h"
#include "ui/imagewindow/thumb_list_view.h"
#include "ui/imagewindow/thumbnails_header.h"

namespace {

// A menu command bound to a tag.
struct TaggedCommand {
  const char* title;
  int32_t tag;
  // Null leaves the item without a shortcut; addCommand tests for it.
  const char* shortcut;
};

// Sort keys and directions share one table because sortThumbsBy takes either kind of tag.
// Ascending has to stay the first of the two directions at the end, since the menu puts its
// separator right before it.
constexpr TaggedCommand kSortCommands[] = {
    {"By Rating", strip_tags::kSortByRating, nullptr},
    {"By Opening Order", strip_tags::kSortByOpeningOrder, nullptr},
    {"By File Name", strip_tags::kSortByFileName, nullptr},
    {"By File Path", strip_tags::kSortByPath, nullptr},
    {"By Creation Date", strip_tags::kSortByCreationDate, nullptr},
    {"By Modification Date", strip_tags::kSortByModificationDate, nullptr},
    {"By Shot Date", strip_tags::kSortByShotDate, nullptr},
    {"By Colour Label", strip_tags::kSortByLabel, nullptr},
    {"Ascending", strip_tags::kSortAscending, nullptr},
    {"Descending", strip_tags::kSortDescending, nullptr},
};

using namespace strip_tags;

// The tag for n stars is the first tag plus n - 1, so 3 Stars is kRatingCurrentFirst + 2. This
// table and the one for the selected images run the same model method, changeStarRating; the tag
// alone tells it which images are meant.
constexpr TaggedCommand kRatingCommands[] = {
    {"No Stars", kRatingZeroCurrent, "Ctrl+0"},
    {"1 Star", kRatingCurrentFirst, "Ctrl+1"},
    {"2 Stars", kRatingCurrentFirst + 1, "Ctrl+2"},
    {"3 Stars", kRatingCurrentFirst + 2, "Ctrl+3"},
    {"4 Stars", kRatingCurrentFirst + 3, "Ctrl+4"},
    {"5 Stars", kRatingCurrentFirst + 4, "Ctrl+5"},
    {"One Star Less", kRatingLowerCurrent, "Ctrl+["},
    {"One Star More", kRatingHigherCurrent, "Ctrl+]"},
};

constexpr TaggedCommand kSelectedRatingCommands[] = {
    {"No Stars", kRatingZeroSelected, "Ctrl+Alt+0"},
    {"1 Star", kRatingSelectedFirst, "Ctrl+Alt+1"},
    {"2 Stars", kRatingSelectedFirst + 1, "Ctrl+Alt+2"},
    {"3 Stars", kRatingSelectedFirst + 2, "Ctrl+Alt+3"},
    {"4 Stars", kRatingSelectedFirst + 3, "Ctrl+Alt+4"},
    {"5 Stars", kRatingSelectedFirst + 4, "Ctrl+Alt+5"},
    {"One Star Less", kRatingLowerSelected, "Ctrl+Alt+["},
    {"One Star More", kRatingHigherSelected, "Ctrl+Alt+]"},
};

constexpr TaggedCommand kLabelCommands[] = {
    {"No Label", kNoLabelCurrent, nullptr},       {"Label 1", kLabelCurrentFirst, nullptr},
    {"Label 2", kLabelCurrentFirst + 1, nullptr}, {"Label 3", kLabelCurrentFirst + 2, nullptr},
    {"Label 4", kLabelCurrentFirst + 3, nullptr}, {"Label 5", kLabelCurrentFirst + 4, nullptr},
};

constexpr TaggedCommand kSelectedLabelCommands[] = {
    {"No Label", kNoLabelSelected, nullptr},       {"Label 1", kLabelSelectedFirst, nullptr},
    {"Label 2", kLabelSelectedFirst + 1, nullptr}, {"Label 3", kLabelSelectedFirst + 2, nullptr},
    {"Label 4", kLabelSelectedFirst + 3, nullptr}, {"Label 5", kLabelSelectedFirst + 4, nullptr},
};

// The label (1-5) whose colour the item with `tag` shows; 0 for none.
int swatchLabel(int32_t tag) {
  // Three menus show label colours, and each uses five consecutive tags. The offset within the run
  // gives the label: kLabelSelectedFirst + 2 passes the test for the second run and yields 2 + 1 =
  // 3.
  for (const int32_t first : {kLabelCurrentFirst, kLabelSelectedFirst, kSelectLabel1})
    if (tag >= first && tag < first + 5) return tag - first + 1;
  // Callers take 0 as the sign to keep an item out of swatchItems_.
  return 0;
}

// A 12 x 12 black square with the colour inside a one-point rim.
QIcon labelSwatch(const QColor& colour) {
  constexpr int kSide = 12;
  QPixmap swatch(kSide, kSide);
  // A new pixmap has undefined contents, so the fill is needed as well as the rectangle; what the
  // rectangle leaves uncovered becomes the rim.
  swatch.fill(Qt::black);
  QPainter painter(&swatch);
  // Starting at 1 with a side of 12 - 2 = 10, the colour covers pixels 1 to 10 and leaves 0 and 11
  // black.
  painter.fillRect(QRect(1, 1, kSide - 2, kSide - 2), colour);
  return QIcon(swatch);
}

// Labels count from 1 and stars from 0, so the offsets differ: With Label 3 is kSelectLabel1 + 2,
// while With 3 Stars is kSelectRating0 + 3.
constexpr TaggedCommand kSelectByCommands[] = {
    {"Checked", strip_tags::kSelectChecked, nullptr},
    {"Unchecked", strip_tags::kSelectUnchecked, nullptr},
    {"With Label 1", strip_tags::kSelectLabel1, nullptr},
    {"With Label 2", strip_tags::kSelectLabel1 + 1, nullptr},
    {"With Label 3", strip_tags::kSelectLabel1 + 2, nullptr},
    {"With Label 4", strip_tags::kSelectLabel1 + 3, nullptr},
    {"With Label 5", strip_tags::kSelectLabel1 + 4, nullptr},
    {"Without Label", strip_tags::kSelectNoLabel, nullptr},
    {"With No Stars", strip_tags::kSelectRating0, nullptr},
    {"With 1 Star", strip_tags::kSelectRating0 + 1, nullptr},
    {"With 2 Stars", strip_tags::kSelectRating0 + 2, nullptr},
    {"With 3 Stars", strip_tags::kSelectRating0 + 3, nullptr},
    {"With 4 Stars", strip_tags::kSelectRating0 + 4, nullptr},
    {"With 5 Stars", strip_tags::kSelectRating5, nullptr},
};

// The order must match the array of model methods in buildMenus, because the two are paired by
// index. An entry added or moved here needs the same change there.
constexpr TaggedCommand kNavigationCommands[] = {
    {"Previous Image", strip_tags::kPreviousImage, "Left"},
    {"Next Image", strip_tags::kNextImage, "Right"},
    {"Previous Selected Image", strip_tags::kPreviousSelectedImage, "Ctrl+Left"},
    {"Next Selected Image", strip_tags::kNextSelectedImage, "Ctrl+Right"},
    {"First Image", strip_tags::kFirstImage, "Ctrl+Home"},
    {"Last Image", strip_tags::kLastImage, "Ctrl+End"},
};

// Home and End go to the image's corners, Page Up and Down page through it; Ctrl pages sideways.
struct ScrollCommand {
  const char* title;
  PreviewScroll where;
  const char* shortcut;
};
// These entries carry no tag, so addCommand leaves them out of validation.
constexpr ScrollCommand kScrollCommands[] = {
    {"Top Left", PreviewScroll::TopLeft, "Home"},
    {"Top Right", PreviewScroll::TopRight, "Alt+Home"},
    {"Bottom Left", PreviewScroll::BottomLeft, "Alt+End"},
    {"Bottom Right", PreviewScroll::BottomRight, "End"},
    {"Page Left", PreviewScroll::Left, "Ctrl+PgUp"},
    {"Page Right", PreviewScroll::Right, "Ctrl+PgDown"},
    {"Page Up", PreviewScroll::Up, "PgUp"},
    {"Page Down", PreviewScroll::Down, "PgDown"},
};

// These tags go to setThumbnailSize, which turns them into a pane height. They are not given to
// the validator.
constexpr TaggedCommand kThumbnailSizes[] = {
    {"Smallest", thumbnail_pane::kSmallestTag, nullptr},
    {"Small", thumbnail_pane::kSmallTag, nullptr},
    {"Medium", thumbnail_pane::kMediumTag, nullptr},
    {"Large", thumbnail_pane::kLargeTag, nullptr},
    {"Largest", thumbnail_pane::kLargestTag, nullptr},
};

}  // namespace

// Tag 0 means no validation. Any other tag needs validator_ to exist already, so tagged items
// cannot be added before buildMenus has created it.
QAction* QVImageWindowController::addCommand(QMenu* menu, const char* title, const char* shortcut,
                                             std::function<void()> run, int32_t tag) {
  QAction* action = menu->addAction(title);
  if (shortcut) action->setShortcut(QKeySequence(shortcut));
  // The action keeps its own copy of the command. With the window as context object, Qt drops the
  // connection when the window is destroyed, so commands that capture it are not run afterwards.
  connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
  return tag != 0 ? bindValidation(action, tag) : action;
}

// Binds an item whose state follows the preferences and the presence of a current image. Both are
// read when the validator calls back, not when the item is bound, so the item follows later
// changes. Setup must supply the defaults, which are dereferenced here.
QAction* QVImageWindowController::bindAppValidation(QAction* action, int32_t tag) {
  return validator_->bind(action, tag, [this](int32_t itemTag) {
    return validateAppMenuItem(
        itemTag, appMenuState(*setup_.defaults, core_->currentImageDocument() != nullptr));
  });
}

// The counterpart for items that depend on the window itself. The callback takes a new menuState
// each time it is called, so nothing has to be kept in step between calls.
QAction* QVImageWindowController::bindValidation(QAction* action, int32_t tag) {
  return validator_->bind(action, tag, [this](int32_t itemTag) {
    return validateWindowMenuItem(itemTag, menuState());
  });
}

WindowMenuState QVImageWindowController::menuState() const {
  WindowMenuState state;
  // Without a current image, state.current keeps its default value.
  if (const auto document = core_->currentImageDocument()) {
    // The metadata can be null; the image then counts as not being a DNG.
    const auto* info = document->info();
    state.current = CurrentImageState{document->hasImageSettings(), document->isDocumentEdited(),
                                      info && document_metadata::isDNG(*info), document->isRAW(),
                                      document->supportsOverwrite()};
  }
  // isHidden tells whether the pane itself was hidden. The opposite of isVisible would also be
  // true while the window is not yet on screen, and the menu would then offer to show a pane that
  // is not switched off.
  state.thumbnailsHidden = thumbnailsView_->isHidden();
  state.scale = core_->zoom().scale();
  state.lastScale = core_->zoom().lastScale();
  state.scaleToFitMode = core_->zoom().scaleToFitMode();
  state.fullScreen = isFullScreen();
  state.statusBarHidden = statusBar()->isHidden();
  const ClippingWarningOptions warnings = core_->clippingWarnings();
  state.shadowWarning = warnings.showShadow;
  state.highlightWarning = warnings.showHighlight;
  state.saturationWarning = warnings.showSaturation;
  state.gridShown = view_->showGridLines();
  state.cursorTool = view_->tools().toolCursor();
  // Tags that belong to the strip are passed on to its model through this callback. It captures
  // the window, so the state must not be kept longer than the window.
  state.stripValidates = [this](int32_t tag) { return core_->strip().validateMenuItem(tag); };
  return state;
}

void QVImageWindowController::buildToolCommands(QMenu* menu) {
  menu->addSeparator();
  // The tool control's segments; the inactive tool has a menu item only.
  const char* titles[] = {"Arrow Tool", "Hand Tool", "White Balance Dropper", "Crop Tool",
                          "Straighten Tool"};
  // An action group is exclusive by default, so checking one tool clears the one before it.
  auto* group = new QActionGroup(this);
  for (int segment = 0; segment < int(std::size(titles)); ++segment) {
    // The position in titles is the segment number, and tagForSegment turns it into the tool's
    // tag. Reordering the titles would therefore give a title another tool's command.
    const int32_t tag = CursorToolStack::tagForSegment(segment);
    QAction* action =
        addCommand(menu, titles[segment], nullptr,
                   [this, tag] { view_->tools().selectCursorTool(tag); }, tag);
    action->setCheckable(true);
    group->addAction(action);
    toolSegments_.push_back(action);
  }
  // Marks the starting tool. Setting the check from code emits toggled but not triggered, so
  // selectCursorTool is not run here. The index works because the actions were appended in segment
  // order.
  toolSegments_[kToolHand]->setChecked(true);
}

void QVImageWindowController::buildOverlayCommands(QMenu* menu) {
  menu->addSeparator();
  QAction* grid = addCommand(
      menu, "Show Grid Lines", "Ctrl+'", [this] { view_->toggleAlignmentGrid(); },
      menu_tags::kAlignmentGrid);
  // Qt calls slots in the order they were connected, so the toggle made by addCommand has already
  // run and showGridLines gives the new state for the title.
  connect(grid, &QAction::triggered, this, [this, grid] {
    grid->setText(view_->showGridLines() ? "Hide Grid Lines" : "Show Grid Lines");
  });
  // Each warning's switch, as the menu item and the toolbar's segment show it.
  using Switch = bool ClippingWarningOptions::*;
  // The member pointer lets one handler serve the three warnings; the table says which switch each
  // item changes.
  struct Warning {
    const char* title;
    Switch on;
    int32_t tag;
  };
  const Warning warnings[] = {
      {"Shadow Warning", &ClippingWarningOptions::showShadow, menu_tags::kShadowWarning},
      {"Highlight Warning", &ClippingWarningOptions::showHighlight, menu_tags::kHighlightWarning},
      {"Saturation Warning", &ClippingWarningOptions::showSaturation,
       menu_tags::kSaturationWarning}};
  for (const Warning& warning : warnings) {
    QAction* action = bindValidation(menu->addAction(warning.title), warning.tag);
    action->setCheckable(true);
    warningSegments_.push_back(action);
    // Listens to toggled rather than triggered, so a check set from code reaches the core as well
    // as a click. Setting the value already in force emits nothing.
    connect(action, &QAction::toggled, this, [this, on = warning.on](bool checked) {
      // The current options are read, changed in one field and written back, so the other two
      // warnings keep their values.
      ClippingWarningOptions options = core_->clippingWarnings();
      options.*on = checked;
      core_->setClippingWarnings(options);
    });
  }
}

void QVImageWindowController::buildMenus() {
  // Has to come first, because every item with a tag is bound through validator_. The window is
  // its parent and deletes it.
  validator_ = new MenuValidator(this);
  QMenu* view = menuBar()->addMenu("View");
  view->setObjectName("viewMenu");
  addCommand(view, "Zoom In", "Ctrl++", [this] { core_->zoomIn(); });
  addCommand(view, "Zoom Out", "Ctrl+-", [this] { core_->zoomOut(); });
  addCommand(view, "100% Toggle", "Ctrl+=", [this] { core_->actualSize(); }, menu_tags::kActualSize);
  addCommand(view, "Scale to Fit", "Ctrl+9", [this] { core_->scaleToFit(); }, menu_tags::kScaleToFit);
  view->addSeparator();
  addCommand(view, "Hide Thumbnails", "Ctrl+Alt+T", [this] { toggleThumbnails(); },
             menu_tags::kToggleThumbnails);
  QMenu* sizes = view->addMenu("Thumbnail Size");
  for (const TaggedCommand& size : kThumbnailSizes)
    addCommand(sizes, size.title, size.shortcut, [this, tag = size.tag] { setThumbnailSize(tag); });
  addCommand(
      view, "Hide Status Bar", "Ctrl+/",
      [this] { statusBar()->setVisible(statusBar()->isHidden()); }, menu_tags::kStatusBar);
  addCommand(
      view, "Enter Full Screen", "F11",
      [this] { isFullScreen() ? showNormal() : showFullScreen(); }, menu_tags::kFullScreen);
  QMenu* scaling = view->addMenu("Preview Scaling");
  const std::pair<const char*, int32_t> methods[] = {
      {"Lanczos", menu_tags::kLanczosScaling},
      {"Nearest Neighbour", menu_tags::kNearestNeighbourScaling}};
  // These items are added without addCommand, which would bind a tag to the window's state. Their
  // state comes from the preferences, so bindAppValidation is used instead. Both write the same
  // preference: Nearest Neighbour stores true and Lanczos false.
  for (const auto& [title, tag] : methods) {
    QAction* method = scaling->addAction(title);
    connect(method, &QAction::triggered, this, [this, nearest = tag == menu_tags::kNearestNeighbourScaling] {
      setPreviewScaling(*setup_.defaults, nearest);
    });
    bindAppValidation(method, tag);
  }
  // The keys scroll the preview from anywhere in the window; a text field keeps those that move
  // its cursor.
  QMenu* scroll = view->addMenu("Scroll Image");
  for (const ScrollCommand& command : kScrollCommands)
    addCommand(scroll, command.title, command.shortcut,
               [this, where = command.where] { scrollPreview(where); });
  buildOverlayCommands(view);
  buildToolCommands(view);
  addCommand(view, "Customize Toolbar…", nullptr, [this] { toolbar_->customize(); });

  // The commands below keep this reference after the function returns, so the core must hold on to
  // the same strip model for as long as the menus can be used.
  ThumbStripModel& strip = core_->strip();
  QMenu* images = menuBar()->addMenu("Images");
  images->setObjectName("imagesMenu");
  using Step = void (ThumbStripModel::*)();
  const Step steps[] = {&ThumbStripModel::previousImage,         &ThumbStripModel::nextImage,
                        &ThumbStripModel::previousSelectedImage, &ThumbStripModel::nextSelectedImage,
                        &ThumbStripModel::firstImage,            &ThumbStripModel::lastImage};
  // Titles and methods are matched by index: at i = 1, Next Image runs nextImage.
  for (size_t i = 0; i < std::size(kNavigationCommands); ++i) {
    const TaggedCommand& step = kNavigationCommands[i];
    addCommand(
        images, step.title, step.shortcut,
        [this, &strip, run = steps[i]] {
          (strip.*run)();
          stripChanged();
        },
        step.tag);
  }
  images->addSeparator();
  addCommand(images, "Select All Images", "Ctrl+A", [this, &strip] {
    strip.selectAllImages();
    stripChanged();
  });
  addCommand(images, "Deselect All Images", "Ctrl+Shift+A", [this, &strip] {
    strip.deselectAllImages();
    stripChanged();
  });
  addCommand(images, "Invert Selection", nullptr, [this, &strip] {
    strip.invertSelectedImages();
    stripChanged();
  });
  QMenu* selectBy = images->addMenu("Select Images");
  for (const TaggedCommand& by : kSelectByCommands) {
    QAction* item = addCommand(selectBy, by.title, by.shortcut, [this, &strip, tag = by.tag] {
      strip.selectImagesBy(tag);
      stripChanged();
    });
    // The tag is stored on the action too, because updateLabelSwatches later reads it back to find
    // the colour.
    item->setData(by.tag);
    if (swatchLabel(by.tag) != 0) swatchItems_.push_back(item);
  }
  images->addSeparator();
  addCommand(images, "Export…", "Ctrl+E", [this] { doExport(); });
  addCommand(images, "Open RAW Source", "Ctrl+Shift+R", [this] { openRawSource(); },
             menu_tags::kStandardImageOnly);
  addCommand(images, "Process and Overwrite Original", nullptr,
             [this] { processImageAndOverwrite(); }, menu_tags::kSupportsOverwrite);
  addCommand(images, "Close Selected Images", "Ctrl+W", [this, &strip] {
    // The prompt is dereferenced here, so Setup must supply one.
    strip.closeSelectedImages(*setup_.prompt);
    stripChanged();
  });
  QMenu* settings = menuBar()->addMenu("&Settings");
  settings->setObjectName("settingsMenu");
  buildSettingsCommands(settings);

  // Must follow the loop that builds Select Images. It ends by painting the swatches, and items
  // added to swatchItems_ after that would have no icon until the next update.
  buildMarkCommands();
}

void QVImageWindowController::buildMarkCommands() {
  ThumbStripModel& strip = core_->strip();
  QMenu* marks = menuBar()->addMenu("&Marks");
  marks->setObjectName("marksMenu");
  // Makes an item that hands its tag to a method of the strip model. The method pointer and the
  // tag are captured by value because the action outlives both this helper and the local tables
  // its entries may come from.
  const auto markCommand = [this](QMenu* menu, const TaggedCommand& command,
                                  void (ThumbStripModel::*mark)(int32_t)) {
    QAction* action =
        addCommand(menu, command.title, command.shortcut, [this, mark, tag = command.tag] {
          (core_->strip().*mark)(tag);
          stripChanged();
        });
    action->setData(command.tag);
    if (swatchLabel(command.tag) != 0) swatchItems_.push_back(action);
    return action;
  };
  const TaggedCommand checks[] = {
      {"Add Check Mark", kAddCheckCurrent, "Ctrl+K"},
      {"Remove Check Mark", kRemoveCheckCurrent, "Ctrl+Shift+K"},
      {"Add Check Mark to Selected Images", kAddCheckSelected, "Ctrl+Alt+K"},
      {"Remove Check Mark from Selected Images", kRemoveCheckSelected, "Ctrl+Alt+Shift+K"}};
  // The tag picks the method here and is also passed to it: the two Add tags run addCheckMark, the
  // other two removeCheckMark.
  for (const TaggedCommand& check : checks)
    markCommand(marks, check,
                check.tag == kAddCheckCurrent || check.tag == kAddCheckSelected
                    ? &ThumbStripModel::addCheckMark
                    : &ThumbStripModel::removeCheckMark);
  marks->addSeparator();
  const std::pair<const char*, std::span<const TaggedCommand>> ratings[] = {
      {"Rating", kRatingCommands}, {"Rating of Selected Images", kSelectedRatingCommands}};
  for (const auto& [title, commands] : ratings) {
    QMenu* menu = marks->addMenu(title);
    for (const TaggedCommand& rating : commands)
      markCommand(menu, rating, &ThumbStripModel::changeStarRating);
  }
  const std::pair<const char*, std::span<const TaggedCommand>> labels[] = {
      {"Colour Label", kLabelCommands},
      {"Colour Label of Selected Images", kSelectedLabelCommands}};
  for (const auto& [title, commands] : labels) {
    QMenu* menu = marks->addMenu(title);
    for (const TaggedCommand& label : commands)
      markCommand(menu, label, &ThumbStripModel::addColorLabel);
  }
  marks->addSeparator();
  // The key and the direction in force carry the check marks.
  QMenu* sort = marks->addMenu("Sort Thumbnails");
  // Keys and directions need separate groups. In a single exclusive group, checking Ascending
  // would clear the mark of the sort key.
  auto* keys = new QActionGroup(this);
  auto* directions = new QActionGroup(this);
  for (const TaggedCommand& key : kSortCommands) {
    if (key.tag == kSortAscending) sort->addSeparator();
    QAction* item = addCommand(sort, key.title, key.shortcut, [this, &strip, tag = key.tag] {
      strip.sortThumbsBy(tag);
      // The marks are set again from the model after the sort, so they show what it has in force
      // rather than just what was clicked.
      updateSortChecks();
      stripChanged();
    });
    item->setData(key.tag);
    item->setCheckable(true);
    (key.tag == kSortAscending || key.tag == kSortDescending ? directions : keys)->addAction(item);
    sortItems_.push_back(item);
  }
  // Both updates work through the lists filled above, so they run after the last item has been
  // added.
  updateSortChecks();
  updateLabelSwatches();
}

// Sets every sort item from the model. With an ascending sort by file name, By File Name and
// Ascending are checked and the rest cleared. Setting a check does not emit triggered, so this
// starts no new sort.
void QVImageWindowController::updateSortChecks() {
  const ThumbStripModel& strip = core_->strip();
  for (QAction* item : sortItems_) {
    const int32_t tag = item->data().toInt();
    item->setChecked(tag == kSortAscending    ? strip.useAscendingSort()
                     : tag == kSortDescending ? !strip.useAscendingSort()
                                              : tag == strip.sortByType());
  }
}

// Paints the label items with the strip's present colours, and can be run again whenever those
// change. The subtraction relies on swatchItems_ holding only items with labels 1 to 5:
// kSelectLabel1 + 4 is label 5 and takes index 4, whereas a label of 0 would wrap round to a huge
// index.
void QVImageWindowController::updateLabelSwatches() {
  const std::array<QColor, 5>& colours = strip_->labelColors();
  for (QAction* item : swatchItems_)
    item->setIcon(labelSwatch(colours[size_t(swatchLabel(item->data().toInt()) - 1)]));
}

void QVImageWindowController::buildSettingsCommands(QMenu* menu) {
  // Wraps a method that takes a document into a command without arguments. The current image is
  // looked up when the command runs, not when the menu is built, and without one nothing happens.
  const auto current = [this](void (QVImageWindowController::*command)(const Document&)) {
    return [this, command] {
      if (const Document document = core_->currentImageDocument()) (this->*command)(document);
    };
  };
  // An image's settings can always be saved, edited or not, saved before or not.
  bindAppValidation(addCommand(menu, "Save Image Settings", "Ctrl+S",
                               current(&QVImageWindowController::saveSettings)),
                    menu_tags::kNeedsImage);
  addCommand(menu, "Revert to Saved Image Settings", nullptr,
             current(&QVImageWindowController::revertSettings), menu_tags::kRevertImageSettings);
  addCommand(menu, "Save All Edited Image Settings", "Ctrl+Alt+S", [this] {
    for (const Document& document : core_->strip().cells())
      if (document->isDocumentEdited()) saveSettings(document);
  });
  addCommand(menu, "Save All Image Settings", nullptr, [this] {
    for (const Document& document : core_->strip().cells()) saveSettings(document);
  });
  menu->addSeparator();
  addCommand(menu, "Set DNG Colour Default", nullptr, [this] {
    const Document document = core_->currentImageDocument();
    // The command checks for itself that there is a DNG with metadata, so it does not depend on
    // the item having been disabled in time.
    if (!document || !document->info() || !document_metadata::isDNG(*document->info())) return;
    if (const auto spec = document->dngColorSpec()) spec->saveAsUserDefault();
    if (setup_.dngColorDefaultChanged) setup_.dngColorDefaultChanged();
  }, menu_tags::kDNGColorDefault);
  addCommand(menu, "Reset DNG Colour Default", nullptr, [this] {
    const Document document = core_->currentImageDocument();
    if (!document || !document->info()) return;
    // The default is deleted by the camera model named in the metadata, so it belongs to the
    // camera and not to this one file.
    QVDNGColorSpec::deleteUserDefaultDNGColorSpecForCamera(
        document_metadata::dngUniqueCameraModel(*document->info()));
    if (setup_.dngColorDefaultChanged) setup_.dngColorDefaultChanged();
  }, menu_tags::kDNGColorDefault);
  menu->addSeparator();
  QAction* reveal = menu->addAction("Show Image in File Manager");
  connect(reveal, &QAction::triggered, this, [this] {
    const Document document = core_->currentImageDocument();
    if (!document || !document->fileURL()) return;
    // Opens the folder and does not select the file: for /photos/a.dng the file manager is given
    // /photos.
    QDesktopServices::openUrl(
        QUrl::fromLocalFile(QString::fromStdString(document->fileURL()->parent_path().string())));
  });
  bindAppValidation(reveal, menu_tags::kNeedsImage);
}

void QVImageWindowController::saveSettings(const Document& document) {
  document->saveImageSettings();
  stripChanged();
}

// The saved settings have to be read back first, since the steps after it pass them on. The panel
// is told through the same callback as for a newly loaded image, then the core, and last the
// strip.
void QVImageWindowController::revertSettings(const Document& document) {
  document->revertToSavedImageSettings();
  // The panel and the preview show the settings read back.
  if (setup_.imageLoaded) setup_.imageLoaded(document);
  core_->settingsChanged();
  stripChanged();
}

void QVImageWindowController::setThumbnailSize(int32_t tag) {
  const int total = split_->height();
  const int pane = thumbnail_pane::heightForTag(tag);
  // A hidden pane would stay hidden whatever size it was given, so choosing a size also brings the
  // thumbnails back.
  thumbnailsView_->show();
  // The preview gets what the pane and the handle leave. With a height of 900, a handle of 5 and a
  // pane of 120, the sizes are 775 and 120, which with the handle make 900 again.
  split_->setSizes({total - pane - split_->handleWidth(), pane});
  stripChanged();
}

void QVImageWindowController::toggleThumbnails() {
  // Passing isHidden to setVisible flips the state: a hidden pane is shown, a shown one hidden.
  thumbnailsView_->setVisible(thumbnailsView_->isHidden());
  stripChanged();
  // Showing or hiding the pane changes the room for the preview while the window keeps its size,
  // so the core is told here instead of through a resize of the window.
  core_->windowDidResize();
}
