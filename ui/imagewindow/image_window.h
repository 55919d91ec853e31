#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <memory>

#include <QMainWindow>
#include <QString>

#include "app/base/menu_validation.h"
#include "app/base/standard_image_source.h"
#include "app/exportpanel/export_panel.h"
#include "app/histogram/histogram_panel.h"
#include "app/imagewindow/cursor_tools.h"
#include "app/imagewindow/image_window_core.h"
#include "app/imagewindow/screen_profile_watch.h"

class QAction;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QScrollArea;
class QSplitter;
class ImageWindowToolbar;
class MenuValidator;
class QVExportPanel;
class QVImageView;
class QVJobQueueItem;
class QVSettings;
class QVPreviewScrollView;
class QVThumbListView;
class QVPreviewThumbnailsBackgroundView;

// Where the preview's scroll commands take it: a corner, or one visible page further.
enum class PreviewScroll { TopLeft, TopRight, BottomLeft, BottomRight, Left, Right, Up, Down };

// The image window: the preview above the thumbnail strip, the status bar and the toolbar.
// It holds no logic of its own: events go to the window core, which answers through the
// ImageWindowSurface calls.
class QVImageWindowController : public QMainWindow, public ImageWindowSurface {
 public:
  struct Setup {
    foundation::UserDefaults* defaults = nullptr;
    PromptPort* prompt = nullptr;
    std::shared_ptr<ProcessorServices> services;
    std::shared_ptr<DisplayTransform> display;
    std::function<void(const ImageWindowCore::Document&)> documentClosed;
    std::function<void(const ImageWindowCore::Document&)> imageLoaded;
    std::function<void(const std::vector<std::pair<std::string, std::string>>&)> infoFields;
    std::function<void(std::shared_ptr<const PreviewImage>, const IccProfile*)> previewFinished;
    // An image that could not be loaded, after its alert and before it closes.
    std::function<void(const ImageWindowCore::Document&, const std::string&)> imageFailed;
    // The droppers, the straighten line and the crop box report here.
    PreviewToolLinks toolLinks;
    // The export panel: the settings being edited, the output profile of a popup choice
    // (null: sRGB), the popup's named profiles, and where its job goes.
    std::function<std::shared_ptr<QVSettings>()> currentSettings;
    std::function<IccProfileHandle(int32_t tag, const std::string& name)> exportProfile;
    std::function<std::vector<histogram_panel::ColorSpaceItem>()> exportProfileItems;
    std::function<void(std::shared_ptr<QVJobQueueItem>)> queueJob;
    // An open image was closed for a job to write over its file, which the user reopens later.
    std::function<void(const std::filesystem::path&)> imageReplaced;
    // A camera's DNG colour default was saved or deleted (the settings panel's input popup).
    std::function<void()> dngColorDefaultChanged;
    // Opens a raw as the current image in the place of the standard image given; false when
    // it does not open.
    std::function<bool(const std::filesystem::path& raw, const StandardImageSource&)> openRaw;
    // Turns the current settings by a quarter turn (the settings panel's rotation).
    std::function<void(bool clockwise)> rotateQuarterTurn;
    // Opens the files and folders dropped on the window.
    std::function<void(const std::vector<std::string>&)> openFiles;
    // A key the window has no command for, offered to the settings panel before the focused
    // widget (unless that edits text); true when the panel took it.
    std::function<bool(const QKeyEvent&)> panelKey;
    // The screens' profiles; without it the display keeps the profile it was made with.
    ScreenProfileSource* screenProfiles = nullptr;
    // The display profile changed and the window redraws with it.
    std::function<void()> displayProfileChanged;
  };
  explicit QVImageWindowController(Setup setup);
  ~QVImageWindowController() override;

  using Document = ImageWindowCore::Document;
  ImageWindowCore& core() { return *core_; }
  // Keeps the menu items' titles, marks and states; the application binds its items here too.
  MenuValidator& menuValidator() { return *validator_; }
  // The application's items that follow the preferences and the open image.
  QAction* bindAppValidation(QAction* action, int32_t tag);
  QVImageView* imageView() const { return view_; }
  QScrollArea* imageScrollView() const;
  QVThumbListView* thumbListView() const { return strip_; }
  ImageWindowToolbar& toolbar() { return *toolbar_; }
  QLabel* countLabel() const { return countText_; }
  // The status bar's line about the export jobs (hidden while it is empty).
  void setJobsText(const std::string& text);
  QLabel* jobsLabel() const { return jobsText_; }
  // Scrolls the preview to a corner or by a page; the scroll bars keep it within the image.
  void scrollPreview(PreviewScroll where);
  // Opens the export panel for the current image; the panel while it is open.
  void doExport();
  QVExportPanel* exportPanel() const { return exportPanel_; }
  // Looks for the raw the current standard image was developed from and opens it.
  void openRawSource();
  // Develops the current image over its standard image, after a warning.
  void processImageAndOverwrite();
  // Closes the open document of the file, when there is one, for a job to write over the file
  // (its edits saved when the user says), leaving the window open and empty when it was the
  // last; false when the user kept it.
  bool closeDocumentAt(const std::filesystem::path& path);
  // Screen `screen`'s colour profile changed (the number as QGuiApplication::screens() lists
  // it): the preview and the thumbnails follow when the window is on that screen.
  void screenProfileChanged(int screen);

  // ImageWindowSurface
  void showWindow() override;
  void closeWindow() override;
  void setTitle(const std::string& title) override;
  void setStatus(const StatusTexts& status) override;
  void setCountText(const std::string& text) override;
  void setZoomText(const std::string& text) override;
  void setInfoFields(const std::vector<std::pair<std::string, std::string>>& fields) override;
  void setupNewImage(QVSize rotatedSize) override;
  void setupImageOrientation(float rotationDegrees, float adjustmentDegrees, bool flipHorizontal,
                             bool flipVertical) override;
  void setupCrop(bool show, int32_t constrainType, const QVRect& rect) override;
  void setViewScale(float scale) override;
  void centreOn(double x, double y) override;
  QVSize previewContentSize() const override;
  std::pair<double, double> viewCentre() const override;
  void stripChanged() override;
  void frameChanged() override;
  void beep() override;
  void setBusy(bool busy) override;
  void setNotice(const std::string& text) override;

 protected:
  bool event(QEvent* event) override;
  // Also sees the keys bound for the window's widgets, to offer the panel those it has no use for.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void buildMenus();
  // A menu item running `run`; with a tag, validation keeps its title, mark and state.
  QAction* addCommand(QMenu* menu, const char* title, const char* shortcut,
                      std::function<void()> run, int32_t tag = 0);
  QAction* bindValidation(QAction* action, int32_t tag);
  WindowMenuState menuState() const;
  void buildSettingsCommands(QMenu* menu);
  void buildMarkCommands();
  // The sort items check the key and the direction in force.
  void updateSortChecks();
  // The label items show their label's colour.
  void updateLabelSwatches();
  // The label colours (at start and when the strip's options change).
  void readThumbListOptions();
  void saveSettings(const Document& document);
  void revertSettings(const Document& document);
  void setThumbnailSize(int32_t tag);
  void toggleThumbnails();
  void buildOverlayCommands(QMenu* menu);
  void buildToolCommands(QMenu* menu);
  void setupToolbar();
  void exportPanelDidEnd(bool ok, const ImageWindowCore::Document& document,
                         std::shared_ptr<QVSettings> settings, QVSize source);
  void exportAlert(const std::string& message);
  // A copy of the settings being edited for the document; null when there are none.
  std::shared_ptr<QVSettings> editedSettingsCopy(const ImageWindowCore::Document& document) const;
  // The grid, warning, preview scaling and background preferences (at start and when they
  // change).
  void readOverlayOptions();
  void reportViewRect();
  void scrollCurrentCellIntoView();
  // True when the settings panel took the key.
  bool offerKeyToPanel(QObject* receiver, const QKeyEvent& key);

  Setup setup_;
  MenuValidator* validator_ = nullptr;
  std::shared_ptr<ImageWindowCore> core_;
  std::unique_ptr<ScreenProfileWatch> screenWatch_;  // with a source of screen profiles
  bool screenFollowed_ = false;                      // the window's screen changes are seen
  std::vector<uint64_t> overlayObservers_;
  std::vector<QAction*> toolSegments_;     // the tool control's segments
  std::vector<QAction*> warningSegments_;  // the warnings control's segments
  std::vector<QAction*> sortItems_;        // carrying their sort tags
  std::vector<QAction*> swatchItems_;      // label items, carrying their tags
  std::unique_ptr<ImageWindowToolbar> toolbar_;
  std::unique_ptr<ExportPanelModel> exportModel_;  // keeps the choices of this run
  QVExportPanel* exportPanel_ = nullptr;
  QSplitter* split_ = nullptr;
  QVPreviewScrollView* previewArea_ = nullptr;
  QVImageView* view_ = nullptr;
  QVPreviewThumbnailsBackgroundView* thumbnailsView_ = nullptr;  // the pane: header and strip
  QScrollArea* stripArea_ = nullptr;
  QVThumbListView* strip_ = nullptr;
  QLabel* pathText_ = nullptr;
  QLabel* countText_ = nullptr;
  QLabel* makeModelLensText_ = nullptr;
  QLabel* shutterSpeedText_ = nullptr;
  QLabel* apertureText_ = nullptr;
  QLabel* isoText_ = nullptr;
  QLabel* focalLengthText_ = nullptr;
  QLabel* jobsText_ = nullptr;
  QLineEdit* zoomControl_ = nullptr;
  QProgressBar* progressSpinner_ = nullptr;
  QString notice_;  // the current image's, kept over menu status tips
  bool closing_ = false;
};
