#include <filesystem>
#include <iterator>

#include <QActionGroup>
#include <QDesktopServices>
#include <QMenuBar>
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

namespace {

// A menu command bound to a tag.
struct TaggedCommand {
  const char* title;
  int32_t tag;
  const char* shortcut;
};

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

constexpr TaggedCommand kRatingCommands[] = {
    {"No Stars", 6146, "Ctrl+0"},      {"1 Star", 6141, "Ctrl+1"},
    {"2 Stars", 6142, "Ctrl+2"},       {"3 Stars", 6143, "Ctrl+3"},
    {"4 Stars", 6144, "Ctrl+4"},       {"5 Stars", 6145, "Ctrl+5"},
    {"One Star Less", 6147, "Ctrl+["}, {"One Star More", 6148, "Ctrl+]"},
};

constexpr TaggedCommand kLabelCommands[] = {
    {"No Label", 6106, nullptr}, {"Label 1", 6101, nullptr}, {"Label 2", 6102, nullptr},
    {"Label 3", 6103, nullptr},  {"Label 4", 6104, nullptr}, {"Label 5", 6105, nullptr},
};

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

constexpr TaggedCommand kNavigationCommands[] = {
    {"Previous Image", strip_tags::kPreviousImage, "Left"},
    {"Next Image", strip_tags::kNextImage, "Right"},
    {"Previous Selected Image", strip_tags::kPreviousSelectedImage, "Ctrl+Left"},
    {"Next Selected Image", strip_tags::kNextSelectedImage, "Ctrl+Right"},
    {"First Image", strip_tags::kFirstImage, "Home"},
    {"Last Image", strip_tags::kLastImage, "End"},
};

constexpr TaggedCommand kThumbnailSizes[] = {
    {"Smallest", thumbnail_pane::kSmallestTag, nullptr},
    {"Small", thumbnail_pane::kSmallTag, nullptr},
    {"Medium", thumbnail_pane::kMediumTag, nullptr},
    {"Large", thumbnail_pane::kLargeTag, nullptr},
    {"Largest", thumbnail_pane::kLargestTag, nullptr},
};

}  // namespace

QAction* QVImageWindowController::addCommand(QMenu* menu, const char* title, const char* shortcut,
                                             std::function<void()> run, int32_t tag) {
  QAction* action = menu->addAction(title);
  if (shortcut) action->setShortcut(QKeySequence(shortcut));
  connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
  return tag != 0 ? bindValidation(action, tag) : action;
}

QAction* QVImageWindowController::bindAppValidation(QAction* action, int32_t tag) {
  return validator_->bind(action, tag, [this](int32_t itemTag) {
    return validateAppMenuItem(
        itemTag, appMenuState(*setup_.defaults, core_->currentImageDocument() != nullptr));
  });
}

QAction* QVImageWindowController::bindValidation(QAction* action, int32_t tag) {
  return validator_->bind(action, tag, [this](int32_t itemTag) {
    return validateWindowMenuItem(itemTag, menuState());
  });
}

WindowMenuState QVImageWindowController::menuState() const {
  WindowMenuState state;
  if (const auto document = core_->currentImageDocument()) {
    const auto* info = document->info();
    state.current = CurrentImageState{document->hasImageSettings(), document->isDocumentEdited(),
                                      info && document_metadata::isDNG(*info), document->isRAW(),
                                      document->supportsOverwrite()};
  }
  state.thumbnailsHidden = stripArea_->isHidden();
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
  state.stripValidates = [this](int32_t tag) { return core_->strip().validateMenuItem(tag); };
  return state;
}

void QVImageWindowController::buildToolCommands(QMenu* menu) {
  menu->addSeparator();
  // The tool control's segments; the inactive tool has a menu item only.
  const char* titles[] = {"Arrow Tool", "Hand Tool", "White Balance Dropper", "Crop Tool",
                          "Straighten Tool"};
  auto* group = new QActionGroup(this);
  for (int segment = 0; segment < int(std::size(titles)); ++segment) {
    const int32_t tag = CursorToolStack::tagForSegment(segment);
    QAction* action =
        addCommand(menu, titles[segment], nullptr,
                   [this, tag] { view_->tools().selectCursorTool(tag); }, tag);
    action->setCheckable(true);
    group->addAction(action);
    toolSegments_.push_back(action);
  }
  toolSegments_[kToolHand]->setChecked(true);
}

void QVImageWindowController::buildOverlayCommands(QMenu* menu) {
  menu->addSeparator();
  QAction* grid = addCommand(
      menu, "Show Grid Lines", "Ctrl+'", [this] { view_->toggleAlignmentGrid(); },
      menu_tags::kAlignmentGrid);
  connect(grid, &QAction::triggered, this, [this, grid] {
    grid->setText(view_->showGridLines() ? "Hide Grid Lines" : "Show Grid Lines");
  });
  // Each warning's switch, as the menu item and the toolbar's segment show it.
  using Switch = bool ClippingWarningOptions::*;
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
    connect(action, &QAction::toggled, this, [this, on = warning.on](bool checked) {
      ClippingWarningOptions options = core_->clippingWarnings();
      options.*on = checked;
      core_->setClippingWarnings(options);
    });
  }
}

void QVImageWindowController::buildMenus() {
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
  for (const auto& [title, tag] : methods) {
    QAction* method = scaling->addAction(title);
    connect(method, &QAction::triggered, this, [this, nearest = tag == menu_tags::kNearestNeighbourScaling] {
      setPreviewScaling(*setup_.defaults, nearest);
    });
    bindAppValidation(method, tag);
  }
  buildOverlayCommands(view);
  buildToolCommands(view);
  addCommand(view, "Customize Toolbar…", nullptr, [this] { toolbar_->customize(); });

  ThumbStripModel& strip = core_->strip();
  QMenu* images = menuBar()->addMenu("Images");
  images->setObjectName("imagesMenu");
  using Step = void (ThumbStripModel::*)();
  const Step steps[] = {&ThumbStripModel::previousImage,         &ThumbStripModel::nextImage,
                        &ThumbStripModel::previousSelectedImage, &ThumbStripModel::nextSelectedImage,
                        &ThumbStripModel::firstImage,            &ThumbStripModel::lastImage};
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
    addCommand(selectBy, by.title, by.shortcut, [this, &strip, tag = by.tag] {
      strip.selectImagesBy(tag);
      stripChanged();
    });
  }
  images->addSeparator();
  addCommand(images, "Export…", "Ctrl+E", [this] { doExport(); });
  addCommand(images, "Open RAW Source", "Ctrl+Shift+R", [this] { openRawSource(); },
             menu_tags::kStandardImageOnly);
  addCommand(images, "Process and Overwrite Original", nullptr,
             [this] { processImageAndOverwrite(); }, menu_tags::kSupportsOverwrite);
  addCommand(images, "Close Selected Images", "Ctrl+W", [this, &strip] {
    strip.closeSelectedImages(*setup_.prompt);
    stripChanged();
  });
  QMenu* settings = menuBar()->addMenu("&Settings");
  settings->setObjectName("settingsMenu");
  buildSettingsCommands(settings);

  QMenu* marks = menuBar()->addMenu("Marks");
  marks->setObjectName("marksMenu");
  addCommand(marks, "Add Check Mark", "Ctrl+K", [this, &strip] {
    strip.addCheckMark(607);
    stripChanged();
  });
  addCommand(marks, "Remove Check Mark", "Ctrl+Shift+K", [this, &strip] {
    strip.removeCheckMark(608);
    stripChanged();
  });
  QMenu* ratings = marks->addMenu("Rating");
  for (const TaggedCommand& rating : kRatingCommands) {
    addCommand(ratings, rating.title, rating.shortcut, [this, &strip, tag = rating.tag] {
      strip.changeStarRating(tag);
      stripChanged();
    });
  }
  QMenu* labels = marks->addMenu("Colour Label");
  for (const TaggedCommand& label : kLabelCommands) {
    addCommand(labels, label.title, label.shortcut, [this, &strip, tag = label.tag] {
      strip.addColorLabel(tag);
      stripChanged();
    });
  }
  QMenu* sort = marks->addMenu("Sort Thumbnails");
  for (const TaggedCommand& key : kSortCommands) {
    addCommand(sort, key.title, key.shortcut, [this, &strip, tag = key.tag] {
      strip.sortThumbsBy(tag);
      stripChanged();
    });
  }
}

void QVImageWindowController::buildSettingsCommands(QMenu* menu) {
  const auto current = [this](void (QVImageWindowController::*command)(const Document&)) {
    return [this, command] {
      if (const Document document = core_->currentImageDocument()) (this->*command)(document);
    };
  };
  addCommand(menu, "Save Image Settings", "Ctrl+S", current(&QVImageWindowController::saveSettings),
             menu_tags::kSaveImageSettings);
  addCommand(menu, "Revert to Saved Image Settings", nullptr,
             current(&QVImageWindowController::revertSettings), menu_tags::kSaveImageSettings);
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
    if (!document || !document->info() || !document_metadata::isDNG(*document->info())) return;
    if (const auto spec = document->dngColorSpec()) spec->saveAsUserDefault();
    if (setup_.dngColorDefaultChanged) setup_.dngColorDefaultChanged();
  }, menu_tags::kDNGColorDefault);
  addCommand(menu, "Reset DNG Colour Default", nullptr, [this] {
    const Document document = core_->currentImageDocument();
    if (!document || !document->info()) return;
    QVDNGColorSpec::deleteUserDefaultDNGColorSpecForCamera(
        document_metadata::dngUniqueCameraModel(*document->info()));
    if (setup_.dngColorDefaultChanged) setup_.dngColorDefaultChanged();
  }, menu_tags::kDNGColorDefault);
  menu->addSeparator();
  QAction* reveal = menu->addAction("Show Image in File Manager");
  connect(reveal, &QAction::triggered, this, [this] {
    const Document document = core_->currentImageDocument();
    if (!document || !document->fileURL()) return;
    QDesktopServices::openUrl(
        QUrl::fromLocalFile(QString::fromStdString(document->fileURL()->parent_path().string())));
  });
  bindAppValidation(reveal, menu_tags::kNeedsImage);
}

void QVImageWindowController::saveSettings(const Document& document) {
  document->saveImageSettings();
  stripChanged();
}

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
  stripArea_->show();
  split_->setSizes({total - pane - split_->handleWidth(), pane});
  stripChanged();
}

void QVImageWindowController::toggleThumbnails() {
  stripArea_->setVisible(stripArea_->isHidden());
  stripChanged();
  core_->windowDidResize();
}
