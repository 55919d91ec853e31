/*
 * Puts together the main image window: a preview in a scroll area above a strip of thumbnails,
 * with menus, toolbar and status bar around them. ImageWindowCore holds the frames and the strip's
 * model and calls back into the window as its surface, while user actions travel the other way
 * through callbacks wired in the constructor. Scrolling, scaling, turning and resizing the preview
 * end in reportViewRect, which tells the core what part of the image is on view. Changes to the
 * open images end in stripChanged, which lays the strip out again. Exports collect settings and a
 * path, close an open image that lies at that path, and then hand a job to the queue.
 */
#include "ui/imagewindow/image_window.h"

#include <cmath>
#include <filesystem>
#include <system_error>
#include <utility>

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QUrl>

#include "app/base/export_scale.h"
#include "app/document/source_raw_search.h"
#include "app/imagewindow/application_commands.h"
#include "app/imagewindow/image_view_geometry.h"
#include "app/imagewindow/process_and_overwrite.h"
#include "app/imagewindow/thumb_strip_model.h"
#include "app/imagewindow/thumbnail_pane.h"
#include "app/imagewindow/window_texts.h"
#include "app/jobqueue/batch_jobs.h"
#include "app/jobqueue/job_develop_settings.h"
#include "engine/processor.h"
#include "export/job_queue_item.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "settings/preference_names.h"
#include "settings/qv_settings.h"
#include "ui/imagewindow/custom_scroller.h"
#include "ui/imagewindow/export_panel_dialog.h"
#include "ui/imagewindow/image_view.h"
#include "ui/imagewindow/image_window_toolbar.h"
#include "ui/imagewindow/info_bar.h"
#include "ui/imagewindow/preview_scroll_view.h"
#include "ui/imagewindow/thumb_list_view.h"
#include "ui/imagewindow/thumbnails_header.h"
#include "ui/imagewindow/window_commands.h"

namespace {

// The strip's height is taken out of the window's, so the splitter starts with 860 - 120 = 740 for
// the preview and 120 for the thumbnails.
constexpr int kInitialWidth = 1200, kInitialHeight = 860;
constexpr int kInitialStripHeight = 120;
constexpr int kDividerThickness = 1;

// What shows of a scroll area around its viewport (under its scroll bars).
void setAreaBackground(QScrollArea* area, const QColor& colour) {
  // The palette is changed on a copy and has to be set back. Without auto-fill Qt would not paint
  // the window role behind the area, and the parent's colour would show there.
  QPalette palette = area->palette();
  palette.setColor(QPalette::Window, colour);
  area->setPalette(palette);
  area->setBackgroundRole(QPalette::Window);
  area->setAutoFillBackground(true);
}

// The local files a drag carries; none when it carries no file names.
std::vector<std::string> droppedFiles(const QMimeData* data) {
  // URLs that are not local files are skipped, so a drag of one web link and two files gives two
  // paths. An empty result makes dragEnterEvent refuse the drag.
  std::vector<std::string> files;
  if (!data || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdString());
  return files;
}

}  // namespace

// The core is created before any widget because the view and the strip are built on its frames and
// its strip model. Until the constructor has made the widgets, the surface methods that use them
// must not be called.
QVImageWindowController::QVImageWindowController(Setup setup) : setup_(std::move(setup)) {
  ImageWindowCore::Links links;
  links.surface = this;
  links.defaults = setup_.defaults;
  links.prompt = setup_.prompt;
  links.services = setup_.services;
  links.display = setup_.display;
  links.documentClosed = setup_.documentClosed;
  links.imageLoaded = setup_.imageLoaded;
  links.previewFinished = setup_.previewFinished;
  links.imageFailed = setup_.imageFailed;
  core_ = ImageWindowCore::create(std::move(links));
  // Without screen profiles no watch is made. With one, the core gets the new profile first and
  // the owner's callback runs after it.
  if (setup_.screenProfiles) {
    screenWatch_ = std::make_unique<ScreenProfileWatch>(
        *setup_.screenProfiles, [this](IccProfileHandle profile) {
          core_->displayProfileChanged(std::move(profile));
          if (setup_.displayProfileChanged) setup_.displayProfileChanged();
        });
  }

  setTitle({});
  // Resizing a window that is not yet shown leaves its resize event pending, so resizeEvent does
  // not run here, before the splitter and the strip exist.
  resize(kInitialWidth, kInitialHeight);
  setAcceptDrops(true);

  split_ = new QSplitter(Qt::Vertical, this);
  split_->setHandleWidth(kDividerThickness);
  // The scroll view asks through this callback whether there is a full frame each time it needs to
  // know, so it holds no copy that could go stale.
  previewArea_ =
      new QVPreviewScrollView([this] { return core_->frames().current().full != nullptr; }, split_);
  previewArea_->setAlignment(Qt::AlignCenter);
  previewArea_->setFrameShape(QFrame::NoFrame);
  const PreviewChrome chrome = readPreviewChrome(*setup_.defaults);
  previewArea_->setChrome(chrome);
  // The knobs contrast with the grey in force.
  const auto previewBrightness = [this] { return previewArea_->chrome().grey; };
  // Setting a scroll bar hands it to the area, hence the null parent, and deletes the bar it
  // replaces. This must come before anything connects to the bars' signals.
  previewArea_->setVerticalScrollBar(new QVCustomScroller(
      Qt::Vertical, QVCustomScroller::Kind::Preview, previewBrightness, nullptr));
  previewArea_->setHorizontalScrollBar(new QVCustomScroller(
      Qt::Horizontal, QVCustomScroller::Kind::Preview, previewBrightness, nullptr));
  setAreaBackground(previewArea_, chrome.background);
  // These callbacks run after construction, when a tool or the pointer calls for them. They can
  // therefore use toolbar_ and view_, which are not set at this point.
  QVImageView::WindowLinks viewLinks;
  viewLinks.zoomIn = [this] { core_->zoomIn(); };
  viewLinks.zoomOut = [this] { core_->zoomOut(); };
  viewLinks.actualSize = [this] { core_->actualSize(); };
  viewLinks.scaleTo = [this](float scale) { core_->scaleImageTo(scale); };
  // The steps are added to the bars' present values, and setValue holds the result within the
  // bar's range, so scrolling past an edge stops there.
  viewLinks.scrollBy = [this](int dx, int dy) {
    previewArea_->horizontalScrollBar()->setValue(previewArea_->horizontalScrollBar()->value() +
                                                  dx);
    previewArea_->verticalScrollBar()->setValue(previewArea_->verticalScrollBar()->value() + dy);
  };
  viewLinks.centreOn = [this](double fx, double fy) { centreOn(fx, fy); };
  viewLinks.scrollPosition = [this] {
    return QPoint(previewArea_->horizontalScrollBar()->value(),
                  previewArea_->verticalScrollBar()->value());
  };
  viewLinks.scrollTo = [this](QPoint at) {
    previewArea_->horizontalScrollBar()->setValue(at.x());
    previewArea_->verticalScrollBar()->setValue(at.y());
  };
  // The index of a text is also its ReadoutField. A text that is not set leaves its field as it
  // was, whereas one that is set but empty clears it. Fields the toolbar does not carry are
  // skipped.
  viewLinks.readout = [this](const ReadoutTexts& texts) {
    for (size_t i = 0; i < texts.size(); ++i)
      if (QLabel* field = toolbar_->readoutField(readoutFieldName(ReadoutField(i)));
          field && texts[i] && readoutFieldCarried(ReadoutField(i), toolbar_->readouts()))
        field->setText(QString::fromStdString(*texts[i]));
  };
  viewLinks.readoutItems = [this] { return toolbar_->readouts(); };
  viewLinks.dropperSampleSize = [this] {
    return setup_.defaults->integer_for_key(kWBDropperSizeKey);
  };
  viewLinks.use16bitLabels = [this] {
    return setup_.defaults->bool_for_key(kUse16bitPixelLabelsKey);
  };
  // The owner's links are copied so that selectSegment can be replaced with one that checks this
  // window's own toolbar segment. A number outside toolSegments_ is ignored.
  PreviewToolLinks toolLinks = setup_.toolLinks;
  toolLinks.selectSegment = [this](int segment) {
    if (segment >= 0 && size_t(segment) < toolSegments_.size())
      toolSegments_[size_t(segment)]->setChecked(true);
  };
  // The view keeps a reference to the core's frame store, not a copy, so the store must outlive
  // the view's painting.
  view_ = new QVImageView(core_->frames(), chrome.background, std::move(viewLinks),
                          std::move(toolLinks), previewArea_);
  previewArea_->setWidget(view_);

  thumbnailsView_ = new QVPreviewThumbnailsBackgroundView(split_);
  stripArea_ = new QScrollArea(thumbnailsView_);
  stripArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  stripArea_->setFrameShape(QFrame::NoFrame);
  // The strip's knob keeps the colour chosen for the grey the window opened with.
  const double stripBrightness = chrome.grey;
  stripArea_->setHorizontalScrollBar(new QVCustomScroller(
      Qt::Horizontal, QVCustomScroller::Kind::Thumbnails,
      [stripBrightness] { return stripBrightness; }, nullptr));
  strip_ = new QVThumbListView(core_->strip(), stripArea_);
  stripArea_->setWidget(strip_);
  thumbnailsView_->setStripArea(stripArea_);
  split_->addWidget(previewArea_);
  split_->addWidget(thumbnailsView_);
  // Index 0 is the preview, by the order of the two addWidget calls. It takes up the height gained
  // when the window grows, and below it is also the pane that may not collapse.
  split_->setStretchFactor(0, 1);
  split_->setSizes({kInitialHeight - kInitialStripHeight, kInitialStripHeight});
  // A drag keeps the thumbnail pane within its range; it may still collapse.
  thumbnailsView_->setMinimumHeight(thumbnail_pane::kMinHeight);
  thumbnailsView_->setMaximumHeight(thumbnail_pane::kMaxHeight);
  split_->setCollapsible(0, false);
  setCentralWidget(split_);

  // The path text is overwritten with the file under the pointer.
  strip_->setHoverHandler([this](const std::string& path) {
    pathText_->setText(QString::fromStdString(window_texts::imagePathText(path)));
  });
  strip_->setClickHandler([this] { stripChanged(); });
  // The distance is subtracted so that the cells move along with the drag: a dx of 30 at scroll
  // value 200 gives 170, which shifts the cells 30 pixels to the right.
  strip_->setDragHandler([this](int dx) {
    stripArea_->horizontalScrollBar()->setValue(stripArea_->horizontalScrollBar()->value() - dx);
  });
  // The divider changes both panes at once: the cells are laid out from the strip's height, and
  // the core has to learn of the preview's new size.
  connect(split_, &QSplitter::splitterMoved, this, [this] {
    stripChanged();
    core_->windowDidResize();
  });
  // Connected after the custom bars are in place, since a connection to the default ones would
  // have gone with them.
  for (QScrollBar* bar : {previewArea_->horizontalScrollBar(), previewArea_->verticalScrollBar()})
    connect(bar, &QScrollBar::valueChanged, this, [this] { reportViewRect(); });
  // Scroll bars that come or go change what is visible without scrolling.
  previewArea_->viewport()->installEventFilter(this);
  // An application-wide filter also sees events meant for other windows and for objects that are
  // not widgets, which is why offerKeyToPanel checks the receiver before it acts.
  qApp->installEventFilter(this);

  setStatusBar(new QVPreviewBottomInfoView(this));
  pathText_ = new QLabel(this);
  countText_ = new QLabel(this);
  makeModelLensText_ = new QLabel(this);
  shutterSpeedText_ = new QLabel(this);
  apertureText_ = new QLabel(this);
  isoText_ = new QLabel(this);
  focalLengthText_ = new QLabel(this);
  jobsText_ = new QLabel(this);
  jobsText_->setVisible(false);
  progressSpinner_ = new QProgressBar(this);
  // An empty range makes Qt show a moving busy indicator instead of a percentage.
  progressSpinner_->setRange(0, 0);
  progressSpinner_->setMaximumWidth(60);
  progressSpinner_->setVisible(false);
  // A long text is cut rather than the window made wider than the user left it.
  for (QLabel* label : {countText_, pathText_, makeModelLensText_, shutterSpeedText_, apertureText_,
                        isoText_, focalLengthText_, jobsText_})
    label->setMinimumWidth(1);
  // Widgets added this way are hidden while the status bar shows a message, so a notice covers the
  // count and the path. The permanent ones added below stay visible beside it.
  statusBar()->addWidget(countText_);
  statusBar()->addWidget(pathText_, 1);
  for (QLabel* label :
       {makeModelLensText_, shutterSpeedText_, apertureText_, isoText_, focalLengthText_})
    statusBar()->addPermanentWidget(label);
  statusBar()->addPermanentWidget(jobsText_);
  statusBar()->addPermanentWidget(progressSpinner_);

  // The remaining setup works on widgets made above: the label colours go to the strip, and
  // readOverlayOptions needs the preview area, its scroll bars and the view.
  strip_->setLabelColors(thumbLabelColors(*setup_.defaults));
  buildMenus();
  setupToolbar();
  readOverlayOptions();
  // A notification may be posted from another thread. invokeMethod runs the reading in the
  // window's own thread, at once when posted there and queued otherwise, and Qt drops a queued
  // call if the window is destroyed first.
  for (const char* name : {kGridOptionsChangedNotification, kClippingWarningsChangedNotification,
                           kPreviewOptionsChangedNotification}) {
    overlayObservers_.push_back(foundation::NotificationCenter::default_center().add_observer(
        name, nullptr, [this](const foundation::Notification&) {
          QMetaObject::invokeMethod(this, [this] { readOverlayOptions(); });
        }));
  }
  overlayObservers_.push_back(foundation::NotificationCenter::default_center().add_observer(
      kThumbListOptionsChangedNotification, nullptr, [this](const foundation::Notification&) {
        QMetaObject::invokeMethod(this, [this] { readThumbListOptions(); });
      }));
}

// The observers' callbacks capture this window, so they have to be removed before it goes, or a
// later notification would call into a destroyed object.
QVImageWindowController::~QVImageWindowController() {
  core_->detachSurface();
  // A pass running now would hand its frame to the panels, which go with this window.
  if (const auto processor = core_->imageProcessor()) processor->killProcessingThread();
  for (const auto id : overlayObservers_)
    foundation::NotificationCenter::default_center().remove_observer(id);
}

// The swatches are refreshed together with the strip so that both show the same label colours.
void QVImageWindowController::readThumbListOptions() {
  strip_->setLabelColors(thumbLabelColors(*setup_.defaults));
  updateLabelSwatches();
}

// Run once at the end of construction and again whenever the grid, clipping warning or preview
// options change. It reads everything anew from the defaults, so it does not matter which of the
// three notifications arrived.
void QVImageWindowController::readOverlayOptions() {
  const PreviewChrome chrome = readPreviewChrome(*setup_.defaults);
  previewArea_->setChrome(chrome);
  view_->setBackground(chrome.background);
  setAreaBackground(previewArea_, chrome.background);
  // The knobs get their brightness from the chrome through a callback, and nothing tells the bars
  // that it changed, so they are repainted here after setChrome.
  previewArea_->horizontalScrollBar()->update();
  previewArea_->verticalScrollBar()->update();
  // Starting from the core's present options keeps whatever the reading leaves untouched. The core
  // gets them last, when the view already has its new colours.
  ClippingWarningOptions options = core_->clippingWarnings();
  view_->setWarningColors(readClippingWarnings(*setup_.defaults, options));
  view_->setGridOptions(readGridOptions(*setup_.defaults));
  view_->setNearestNeighbourScaling(setup_.defaults->bool_for_key(kNearestNeighbourScalingKey));
  core_->setClippingWarnings(options);
}

// There is one button, so the answer carries no information and is dropped.
void QVImageWindowController::exportAlert(const std::string& message) {
  setup_.prompt->ask(
      {PromptAlert::Style::Critical, export_panel::kExportErrorTitle, message, {"OK"}});
}

// The result can still be null when neither the panel nor the image yields settings, so callers
// must check it, as doExport does.
std::shared_ptr<QVSettings> QVImageWindowController::editedSettingsCopy(
    const ImageWindowCore::Document& document) const {
  // The settings the panel is editing; without a panel, the image's own.
  JobSettingsSources sources;
  sources.panelSettings = setup_.currentSettings;
  std::shared_ptr<QVSettings> settings =
      jobDevelopSettings(kJobActivePanelSettings, *document, sources);
  return settings ? settings : jobDevelopSettings(kJobCurrentImageSettings, *document, sources);
}

// Opens the export panel and returns without waiting; the work goes on in exportPanelDidEnd. A
// non-null exportPanel_ means that a panel is open, and a second request is then ignored.
void QVImageWindowController::doExport() {
  const ImageWindowCore::Document document = core_->currentImageDocument();
  if (!document || exportPanel_) return;
  std::shared_ptr<QVSettings> settings = editedSettingsCopy(document);
  if (!settings) {
    exportAlert(export_panel::kSettingsMemoryError);
    return;
  }
  // The model is made on the first export and kept for later ones, while open() is called before
  // each panel.
  if (!exportModel_) exportModel_ = std::make_unique<ExportPanelModel>(*setup_.defaults);
  exportModel_->open();
  const QVSize source = exportSourceSize(document->rotatedImageSize(), *settings);
  // The image's own folder, or the last export folder, with the image's name.
  const std::filesystem::path file = document->fileURL().value_or("Untitled");
  // An image without a file goes by the name \"Untitled\". That path has no parent, so its image
  // folder is empty.
  QVExportPanel::Places places;
  places.toImageFolder = setup_.defaults->bool_for_key("exportSaveToOriginalImageFolder");
  places.imageFolder = QString::fromStdString(file.parent_path().string());
  places.lastFolder =
      QString::fromStdString(setup_.defaults->string_for_key("lastExportDir").value_or(""));
  const QString folder = places.toImageFolder ? places.imageFolder : places.lastFolder;
  // The stem drops just the last extension, and the dot is added here, so the model's extension
  // must come without one: \"a.b.raw\" with \"tif\" becomes \"a.b.tif\".
  places.path = QDir(folder).filePath(
      QString::fromStdString(file.stem().string() + "." + exportModel_->extension()));
  auto items = setup_.exportProfileItems ? setup_.exportProfileItems()
                                         : histogram_panel::colorSpaceItems({}, {}, {});
  QVExportPanel::Replacing replacing;
  replacing.prompt = setup_.prompt;
  replacing.exportedImage = file;
  // The list is gathered when the panel asks, not when it opens, so it matches the images in the
  // strip at that moment. Images without a file are left out.
  replacing.openImages = [this] {
    std::vector<std::filesystem::path> open;
    for (const ImageWindowCore::Document& cell : core_->strip().cells())
      if (const auto path = cell->fileURL()) open.push_back(*path);
    return open;
  };
  exportPanel_ = new QVExportPanel(*exportModel_, std::move(items),
                                   QSize(int(source.width), int(source.height)), std::move(places),
                                   std::move(replacing), this);
  exportPanel_->setAttribute(Qt::WA_DeleteOnClose);
  // The document, settings and source size are captured now, so the export is of the image that
  // was current when the panel opened, whichever is current when it ends.
  connect(exportPanel_, &QDialog::finished, this, [this, document, settings, source](int result) {
    exportPanelDidEnd(result == QDialog::Accepted, document, settings, source);
  });
  exportPanel_->open();
}

void QVImageWindowController::exportPanelDidEnd(bool ok, const ImageWindowCore::Document& document,
                                                std::shared_ptr<QVSettings> settings,
                                                QVSize source) {
  // The member is cleared before any return, so each way out lets doExport open the next panel.
  // The panel itself can still be read below, because Qt deletes it later from the event loop,
  // after finished has been handled.
  QVExportPanel* panel = std::exchange(exportPanel_, nullptr);
  if (!ok) return;
  const std::filesystem::path output = panel->outputPath().toStdString();
  // validateExportPath also sets overwrite, which decides further down whether the job may replace
  // a file.
  bool overwrite = false;
  if (!export_panel::validateExportPath(output, overwrite)) {
    exportAlert("You don't have permission to save the file \"" + output.filename().string() +
                "\" in the folder \"" + output.parent_path().string() + "\".");
    return;
  }
  setup_.defaults->set("exportSaveToOriginalImageFolder", panel->saveToOriginalFolder());
  // A folder typed in place of the image's own is kept as the last export folder whatever the
  // save-to choice, so that choosing it next time finds it.
  std::error_code ec;
  // An image without a file gives an empty folder. The comparison then fails with an error code
  // instead of throwing and counts as false, so the export is treated as going elsewhere.
  const std::filesystem::path imageFolder =
      document->fileURL().value_or(std::filesystem::path()).parent_path();
  // Both conditions are needed: with the image in /photos and the choice set, an output of
  // /photos/out/a.tif gives false, because the typed folder is not the image's own.
  const bool intoImageFolder = panel->saveToOriginalFolder() &&
                               std::filesystem::equivalent(output.parent_path(), imageFolder, ec);
  // Written before the open image is closed, so the choices are remembered even when the user then
  // refuses the closing and the export stops.
  exportModel_->writeDefaults(output, intoImageFolder);
  // An image open from the chosen file is closed first (its edits saved when the user says).
  if (!closeDocumentAt(output)) return;
  const std::shared_ptr<QVJobQueueItem> job = QVJobQueueItem::initWithImageDocument(document);
  if (!job) {
    exportAlert(export_panel::kJobMemoryError);
    return;
  }
  const ExportPanelOptions& o = exportModel_->options();
  // The owner may supply no profile, or have none for the chosen tag and name. sRGB then takes its
  // place, so configureJob does not receive the null.
  IccProfileHandle profile =
      setup_.exportProfile ? setup_.exportProfile(o.profileTag, o.profileName) : nullptr;
  if (!profile) profile = icc_profile_create_srgb();
  // A file that turned up after the panel's question is kept: the job writes beside it.
  exportModel_->configureJob(*job, output, overwrite && panel->replaceAnswered(),
                             std::move(settings), source, profile.get());
  if (setup_.queueJob) setup_.queueJob(job);
}

// Returns true when no open image lies at the path or when it was closed, and false when it stays
// open, which ends an export in exportPanelDidEnd.
bool QVImageWindowController::closeDocumentAt(const std::filesystem::path& path) {
  std::error_code ec;
  ImageWindowCore::Document open;
  for (const ImageWindowCore::Document& cell : core_->strip().cells()) {
    const auto file = cell->fileURL();
    // The files themselves are compared, not the spelling of their paths, so a link to an open
    // image matches too. A path that does not exist yet sets the error code and matches nothing.
    // The closing waits until the loop is done because it changes the cells being walked.
    if (file && std::filesystem::equivalent(*file, path, ec)) open = cell;
  }
  if (!open) return true;
  const bool closed = core_->strip().closeImageDocument(
      open, *setup_.prompt, ThumbStripModel::Successor::First,
      ThumbStripModel::LastImage::LeavesWindowEmpty);
  // The strip is laid out again whether or not the image was closed, but imageReplaced is told
  // only when it was.
  stripChanged();
  if (closed && setup_.imageReplaced) setup_.imageReplaced(path);
  return closed;
}

// Needs a current image that has a file, and an owner that can open raw files; otherwise nothing
// happens.
void QVImageWindowController::openRawSource() {
  const ImageWindowCore::Document document = core_->currentImageDocument();
  if (!document || !document->fileURL() || !setup_.openRaw) return;
  // Read before the image may be closed.
  const StandardImageSource standardImage = document->standardImage();
  ::openRawSource(
      *document->fileURL(), *setup_.prompt,
      [this, &document] {
        // Both callbacks hold references to locals of this method, so they are valid only while
        // the helper called here is running and must not be stored by it.
        core_->strip().closeImageDocument(document, *setup_.prompt);
        stripChanged();
      },
      [this, &standardImage](const std::filesystem::path& raw) {
        // True from the owner means the raw file opened; otherwise the user is warned with the
        // file's name.
        if (setup_.openRaw(raw, standardImage)) return;
        setup_.prompt->ask({PromptAlert::Style::Warning,
                            "File Open Error",
                            unableToOpenFilesText({raw.filename().string()}),
                            {"OK"}});
      });
}

// Gathers what the overwriting helper needs from this window. Some of the links refer to the local
// document, so they must not be kept beyond the call.
void QVImageWindowController::processImageAndOverwrite() {
  const ImageWindowCore::Document document = core_->currentImageDocument();
  if (!document) return;
  OverwriteLinks links;
  links.prompt = setup_.prompt;
  links.defaults = setup_.defaults;
  links.settingsCopy = [this, &document] { return editedSettingsCopy(document); };
  links.makeJob = [&document] { return QVJobQueueItem::initWithImageDocument(document); };
  links.queueJob = [this](std::shared_ptr<QVJobQueueItem> job) {
    if (setup_.queueJob) setup_.queueJob(std::move(job));
  };
  links.closeDocumentAt = [this](const std::filesystem::path& path) { closeDocumentAt(path); };
  ::processImageAndOverwrite(*document, links);
}

QScrollArea* QVImageWindowController::imageScrollView() const { return previewArea_; }

void QVImageWindowController::showWindow() {
  if (!isVisible()) show();
  raise();
  activateWindow();
}

// Closes without asking: closing_ makes closeEvent skip both of its calls to the core. The flag is
// reset afterwards so that a later close by the user, once the window is shown again, does ask.
void QVImageWindowController::closeWindow() {
  closing_ = true;
  close();
  closing_ = false;
}

// The title's mark shows when any image has unsaved settings; a mark in a file name is doubled
// so that it stays text.
void QVImageWindowController::setTitle(const std::string& title) {
  QString text = QString::fromStdString(title.empty() ? "Ostravel Rezaruvav" : title);
  // Qt reads a doubled marker as plain text and a single one as the place for the unsaved mark, so
  // \"a[*].raw\" becomes \"a[*][*].raw[*]\". The last marker must be added after the replacing, or
  // it would be doubled as well.
  setWindowTitle(text.replace("[*]", "[*][*]") + "[*]");
}

void QVImageWindowController::dragEnterEvent(QDragEnterEvent* event) {
  if (droppedFiles(event->mimeData()).empty()) {
    event->ignore();
    return;
  }
  // Forcing a copy keeps the drag's source from taking this for a move and removing the files.
  // dropEvent sets it again for the drop itself.
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

// Whatever the files turn out to be, the drop succeeds: the opener reports those that fail.
void QVImageWindowController::dropEvent(QDropEvent* event) {
  const std::vector<std::string> files = droppedFiles(event->mimeData());
  if (!files.empty() && setup_.openFiles) setup_.openFiles(files);
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void QVImageWindowController::setStatus(const StatusTexts& status) {
  makeModelLensText_->setText(QString::fromStdString(status.makeModelLens));
  shutterSpeedText_->setText(QString::fromStdString(status.shutterSpeed));
  apertureText_->setText(QString::fromStdString(status.aperture));
  isoText_->setText(QString::fromStdString(status.iso));
  focalLengthText_->setText(QString::fromStdString(status.focalLength));
}

void QVImageWindowController::setCountText(const std::string& text) {
  countText_->setText(QString::fromStdString(text));
}

void QVImageWindowController::setJobsText(const std::string& text) {
  jobsText_->setText(QString::fromStdString(text));
  // An empty text hides the label, so it takes no room in the status bar while there is nothing to
  // tell.
  jobsText_->setVisible(!text.empty());
}

void QVImageWindowController::setZoomText(const std::string& text) {
  zoomControl_->setText(QString::fromStdString(text));
}

void QVImageWindowController::setInfoFields(
    const std::vector<std::pair<std::string, std::string>>& fields) {
  if (setup_.infoFields) setup_.infoFields(fields);
}

// The view turns the image itself; the core's rotated size is what the view derives from the
// current document's orientation.
void QVImageWindowController::setupNewImage(QVSize) {
  const auto document = core_->currentImageDocument();
  if (!document) return;
  // The unrotated size goes in together with the orientation, from which the view works out the
  // rotated size. Passing a size that is already rotated would turn it twice.
  view_->setupNewImage(document->imageSize(),
                       {image_view_geometry::finalRotation(document->rotationDegrees(),
                                                           document->rotationAdjustmentDegrees()),
                        document->flipHorizontal(), document->flipVertical()});
}

void QVImageWindowController::setupImageOrientation(float rotationDegrees, float adjustmentDegrees,
                                                    bool flipHorizontal, bool flipVertical) {
  // The view answers false when the orientation is the one it already has, and the core is then
  // not told again.
  if (view_->setupImageOrientation(
          {image_view_geometry::finalRotation(rotationDegrees, adjustmentDegrees), flipHorizontal,
           flipVertical}))
    reportViewRect();
}

void QVImageWindowController::setupCrop(bool show, int32_t constrainType, const QVRect& rect) {
  view_->cropEditor().setupCrop(show, constrainType, rect);
}

void QVImageWindowController::setViewScale(float scale) {
  // The old size and the visible part must be read before setScale, which resizes the view;
  // afterwards the point that was at the centre could not be found.
  const QSize oldFrame = view_->size();
  const QRect visible = view_->visibleRegion().boundingRect();
  view_->setScale(scale);
  // The point at the centre of the window stays there.
  const image_view_geometry::Origin origin = image_view_geometry::keepCentre(
      {double(oldFrame.width()), double(oldFrame.height())},
      {double(view_->width()), double(view_->height())}, {double(visible.x()), double(visible.y())},
      {double(visible.width()), double(visible.height())});
  // setValue holds the origin within the bar's range, so an image smaller than the viewport stays
  // at 0.
  previewArea_->horizontalScrollBar()->setValue(static_cast<int>(origin.x));
  previewArea_->verticalScrollBar()->setValue(static_cast<int>(origin.y));
  // Reported explicitly because the bars may keep their values while the scale changes, and
  // valueChanged would then not be sent.
  reportViewRect();
}

void QVImageWindowController::centreOn(double x, double y) {
  QScrollBar* h = previewArea_->horizontalScrollBar();
  QScrollBar* v = previewArea_->verticalScrollBar();
  const QSize port = previewArea_->viewport()->size();
  // Half the viewport is taken off to turn a centre into a left edge: x = 0.5 in a view 2000 wide
  // with a viewport of 800 gives 1000 - 400 = 600. Near an edge the bar's range limits the result,
  // so the point ends up off centre.
  h->setValue(static_cast<int>(x * view_->width() - port.width() / 2.0));
  v->setValue(static_cast<int>(y * view_->height() - port.height() / 2.0));
}

QVSize QVImageWindowController::previewContentSize() const {
  // This is the viewport's size as if no scroll bars were shown, so the result does not change
  // when they come or go.
  const QSize port = previewArea_->maximumViewportSize();
  const double ratio = devicePixelRatioF();
  // Converted from Qt's logical pixels to device pixels and rounded up: 801 at a ratio of 1.5
  // gives 1201.5, returned as 1202.
  return {std::ceil(port.width() * ratio), std::ceil(port.height() * ratio)};
}

std::pair<double, double> QVImageWindowController::viewCentre() const {
  const QRect visible = view_->visibleRegion().boundingRect();
  // With nothing visible there is no centre to measure, so the middle of the image is given.
  if (visible.isEmpty()) return {0.5, 0.5};
  // The view's points are image pixels at the scale over the backing factor.
  const image_view_geometry::Origin centre = image_view_geometry::relativeCentre(
      {double(visible.x()), double(visible.y())},
      {double(visible.width()), double(visible.height())},
      static_cast<float>(view_->scale() / devicePixelRatioF()), view_->rotatedImageSize());
  return {centre.x, centre.y};
}

void QVImageWindowController::stripChanged() {
  // The layout comes first because scrollCurrentCellIntoView takes the cell's rectangle from it.
  strip_->layoutCells(stripArea_->viewport()->height(), stripArea_->viewport()->width());
  // A window left without images counts none.
  const ThumbStripModel& strip = core_->strip();
  countText_->setText(strip.cells().empty() ? QString() : QString::fromStdString(strip.countText()));
  scrollCurrentCellIntoView();
  strip_->update();
}

// The corners go to the ends of both bars, while the four directions move one bar by a whole
// viewport. A step past the end stops at the end.
void QVImageWindowController::scrollPreview(PreviewScroll where) {
  QScrollBar* h = previewArea_->horizontalScrollBar();
  QScrollBar* v = previewArea_->verticalScrollBar();
  const QSize page = previewArea_->viewport()->size();
  switch (where) {
    case PreviewScroll::TopLeft:
      h->setValue(h->minimum());
      v->setValue(v->minimum());
      break;
    case PreviewScroll::TopRight:
      h->setValue(h->maximum());
      v->setValue(v->minimum());
      break;
    case PreviewScroll::BottomLeft:
      h->setValue(h->minimum());
      v->setValue(v->maximum());
      break;
    case PreviewScroll::BottomRight:
      h->setValue(h->maximum());
      v->setValue(v->maximum());
      break;
    case PreviewScroll::Left:
      h->setValue(h->value() - page.width());
      break;
    case PreviewScroll::Right:
      h->setValue(h->value() + page.width());
      break;
    case PreviewScroll::Up:
      v->setValue(v->value() - page.height());
      break;
    case PreviewScroll::Down:
      v->setValue(v->value() + page.height());
      break;
  }
}

void QVImageWindowController::scrollCurrentCellIntoView() {
  const int64_t current = core_->strip().currentIndex();
  // A negative index means that no image is current, and the strip stays where it is.
  if (current < 0) return;
  const QRect cell = strip_->cellRect(current);
  // Half the cell's width as margin brings the whole cell into view, not just its centre: a cell
  // 100 wide at x = 400 has its centre at 449, and 50 on either side covers 399 to 499. No
  // vertical margin is asked for.
  stripArea_->ensureVisible(cell.center().x(), cell.center().y(), cell.width() / 2, 0);
}

// Painted at once: a new image's embedded preview shows before the processor lets the
// previous image go.
void QVImageWindowController::frameChanged() {
  view_->repaint();
  view_->frameShown();
  // The border and shadow drawn around an image go when it does.
  if (!core_->frames().current().full) previewArea_->viewport()->update();
}

void QVImageWindowController::beep() { QApplication::beep(); }

void QVImageWindowController::setBusy(bool busy) { progressSpinner_->setVisible(busy); }

void QVImageWindowController::setNotice(const std::string& text) {
  // The text is kept as well as shown so that event() can put it back after a menu's status tip
  // has covered it.
  notice_ = QString::fromStdString(text);
  if (notice_.isEmpty()) {
    statusBar()->clearMessage();
  } else {
    statusBar()->showMessage(notice_);
  }
}

bool QVImageWindowController::event(QEvent* event) {
  // A menu item's status tip passes over the status bar; the image's notice comes back after.
  if (event->type() == QEvent::StatusTip && !notice_.isEmpty() &&
      static_cast<const QStatusTipEvent*>(event)->tip().isEmpty()) {
    // An empty tip is Qt's way of clearing the last one. Returning true keeps the main window from
    // handling it and wiping the notice just restored; without a notice the event takes its usual
    // course.
    statusBar()->showMessage(notice_);
    return true;
  }
  return QMainWindow::event(event);
}

// Gathers the whole state anew on each call, so callers need not say what changed. It must run
// after the view or its scroll bars have taken their new values.
void QVImageWindowController::reportViewRect() {
  ImageViewState state;
  // The frame is the view's size after turning and scaling, whereas the full image size set below
  // is unrotated. The visible part is measured upward from the view's bottom.
  state.frame = {0, 0, double(view_->width()), double(view_->height())};
  state.visibleRect = view_->visibleRect();
  state.scale = view_->scale();
  const image_view_geometry::Orientation& orientation = view_->orientation();
  state.rotationDegrees = orientation.rotationDegrees;
  state.flippedHorizontal = orientation.flipHorizontal;
  state.flippedVertical = orientation.flipVertical;
  state.fullImageWidth = view_->fullImageSize().width;
  state.fullImageHeight = view_->fullImageSize().height;
  state.backingScale = devicePixelRatioF();
  core_->imageViewRectChanged(state);
}

bool QVImageWindowController::eventFilter(QObject* watched, QEvent* event) {
  // The resize is noted and still passed on, while a key the panel has taken is stopped here by
  // returning true.
  if (watched == previewArea_->viewport() && event->type() == QEvent::Resize) reportViewRect();
  if (event->type() == QEvent::KeyPress &&
      offerKeyToPanel(watched, *static_cast<const QKeyEvent*>(event)))
    return true;
  return QMainWindow::eventFilter(watched, event);
}

// Keys the window has a command for stay with it, even while the command cannot apply. A key
// press reaches the filter once for each widget it travels up through; the panel takes it the
// first time or never.
bool QVImageWindowController::offerKeyToPanel(QObject* receiver, const QKeyEvent& key) {
  // The receiver need not be a widget, in which case the cast gives null and the key is left
  // alone. Keys sent to another window, such as the export panel, and keys typed into a text field
  // are left alone too.
  const auto* widget = dynamic_cast<const QWidget*>(receiver);
  if (!setup_.panelKey || !widget || widget->window() != this || editsText(widget)) return false;
  // The commands are looked up first because calling panelKey already lets the panel act on the
  // key.
  return windowCommandsFor(*this, QKeySequence(key.keyCombination())).empty() &&
         setup_.panelKey(key);
}

void QVImageWindowController::closeEvent(QCloseEvent* event) {
  // A close by the user first asks the core, and a refusal keeps the window open. windowWillClose
  // follows only after consent, so the core is not told of a closing that does not happen.
  if (!closing_ && !core_->windowShouldClose()) {
    event->ignore();
    return;
  }
  if (!closing_) core_->windowWillClose();
  event->accept();
}

void QVImageWindowController::resizeEvent(QResizeEvent* event) {
  // The base class handles the event first; the core and the strip, whose cells are laid out from
  // the strip area's viewport, follow.
  QMainWindow::resizeEvent(event);
  core_->windowDidResize();
  stripChanged();
}
