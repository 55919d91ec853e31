#pragma once

#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/base/panel_menu_item.h"
#include "app/document/file_opener.h"
#include "app/launch/quit_controller.h"
#include "app/launch/window_life.h"
#include "ui/app/document_window_link.h"
#include "ui/app/panel_placement.h"
#include "ui/histogram/histogram_panel_link.h"
#include "ui/settingspanel/settings_panel_link.h"
#include "ui/settingspanel/settings_window_link.h"

class DisplayTransform;
class InstanceServer;
class PromptPort;
class QAction;
class QMenu;
class QVAppExportServices;
class QVAppProcessorServices;
class QVBatchWindowController;
class QVDocumentController;
class QVImageWindowController;
class QVInfoPanelController;
class QVJobQueue;
class QVJobQueueWindowController;
class QVProfilesList;
class QVSettingsWindow;
class QuitRequest;
class RecentDocuments;
class ScreenProfileSource;
namespace foundation {
class UserDefaults;
}

// The application with its image window: the documents, the settings, histogram, info, batch
// and job queue windows, the menus, the file opener, the hand-over from later launches and
// the quit, wired together. Made on the main thread once the main queue runs in Qt's event
// loop. It ends the event loop when its image window closes, or when a launch opens nothing;
// `life()` then says with which status and why.
class WindowApplication {
 public:
  struct Setup {
    foundation::UserDefaults* defaults = nullptr;
    PromptPort* prompt = nullptr;
    // The program's export services; the application's own, which report to its windows,
    // stand in for them while it lives.
    std::shared_ptr<QVAppExportServices> services;
    QVProfilesList* profilesList = nullptr;
    QVJobQueue* jobQueue = nullptr;
    std::shared_ptr<DisplayTransform> display;
    // The screens' profiles the display follows (null: it keeps the one it was made with).
    ScreenProfileSource* screenProfiles = nullptr;
    // Ends what the launch started that the writers need (after the last job).
    std::function<void()> stopServices;
  };

  // Throws std::bad_alloc when the image window cannot be made.
  explicit WindowApplication(Setup setup);
  // Stops the file openers, closes the windows and lets the running export finish.
  ~WindowApplication();
  WindowApplication(const WindowApplication&) = delete;
  WindowApplication& operator=(const WindowApplication&) = delete;

  // Opens the files and folders of the launch; when none gives an image, says why and ends.
  void openAtLaunch(const std::vector<std::string>& paths);
  // Opens files and folders as a later launch, a drop or Open Recent hands them over.
  void open(const std::vector<std::string>& paths);

  const WindowLife& life() const { return life_; }
  QVImageWindowController& window() { return *window_; }
  QVJobQueueWindowController& jobQueueWindow() { return jobQueueWindow_; }
  SettingsPanelLink& settingsPanel() { return settingsPanel_; }
  QVSettingsWindow& settingsWindow() { return settingsWindow_.window(); }
  HistogramPanelLink& histogramPanel() { return histogramPanel_; }
  QVDocumentController& documents() { return *documents_; }
  // Null when the batch recipes' folder can be neither found nor made.
  QVBatchWindowController* batchWindow() const { return batchWindow_; }
  // The hand-over server while the application takes later launches, else null.
  InstanceServer* instanceServer() const { return instanceServer_.get(); }

 private:
  class OpenRequest;
  // A Window-menu item that shows and hides a panel; the menu takes the action in its place.
  struct PanelItem {
    QAction& action;
    PanelMenuItem item;
  };
  std::unique_ptr<QVImageWindowController> makeWindow();
  QMenu& makeWindowMenu();
  QVJobQueueWindowController& makeJobQueueWindow();
  std::shared_ptr<QVAppExportServices> makeExportServices();
  QVFileOpener::Hooks openerHooks();
  QVBatchWindowController* makeBatchWindow();
  std::optional<PanelItem> makeBatchItem();
  PanelItem makePanelItem(PanelMenuItem::Names names, std::function<void(bool)> setVisible);
  QuitController::Hooks quitHooks();
  void linkWindowMenu();
  void buildFileMenu();
  // `ended` runs on the request's thread with what the request found.
  using RequestEnded = std::function<void(const QVFileOpener::Outcome&)>;
  void openRequest(const std::vector<std::string>& paths, bool fromOutside,
                   RequestEnded ended = {});
  void openRecent(const std::string& path);
  void launchEnded(const QVFileOpener::Outcome& outcome);
  // No later launch is handed to an application that is ending.
  void stopTakingLaunches();

  Setup setup_;
  WindowLife life_;
  std::shared_ptr<QVAppProcessorServices> processorServices_;
  // Hands images to the batch window and asks the documents for the open ones: both are made
  // after it, and reached through `this` only once the application is made.
  SettingsPanelLink settingsPanel_;
  // The parent of every window below, so made first; its hooks reach the members made after
  // it through `this`, and run only once the application is made.
  std::unique_ptr<QVImageWindowController> window_;
  // The panels' items in the order they are made: info, settings, histogram, job queue, batch.
  QMenu& windowMenu_;  // owned by the image window's menu bar
  // The panel and its item call each other: the panel reports its close through a callback.
  QVInfoPanelController& infoPanel_;  // owned by the image window
  PanelItem infoItem_;
  SettingsWindowLink settingsWindow_;
  HistogramPanelLink histogramPanel_;
  // The job queue window's Window-menu item, made before the window that titles it.
  QAction& jobQueueItem_;
  QVJobQueueWindowController& jobQueueWindow_;  // owned by the image window
  // What the job worker reaches of the windows above.
  const std::shared_ptr<QVAppExportServices> exportServices_;
  std::shared_ptr<RecentDocuments> recent_;
  // The documents join the window, and the window asks them whether any is edited: it does so
  // through a callback.
  std::shared_ptr<QtDocumentWindow> documentWindow_;
  std::shared_ptr<QVDocumentController> documents_;
  PanelPlacement placement_;
  QVFileOpener opener_;
  CancelLoadingOnClose cancelOnClose_;
  // Each open request runs on a thread of its own; all are waited for at the end.
  std::list<OpenRequest> requests_;
  // Owned by the image window; null when the batch recipes' folder can be neither found nor
  // made. Like the info panel, it reports its close to its item through a callback.
  QVBatchWindowController* const batchWindow_;
  std::optional<PanelItem> batchItem_;
  // The quit asks the request made after it for the answer to a quit that waited.
  QuitController quit_;
  QuitRequest& quitRequest_;  // owned by the image window
  // Reset once the application ends.
  std::unique_ptr<InstanceServer> instanceServer_;
};
