#pragma once

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "app/document/file_opener.h"
#include "app/launch/window_life.h"
#include "ui/histogram/histogram_panel_link.h"
#include "ui/settingspanel/settings_panel_link.h"

class CancelLoadingOnClose;
class DisplayTransform;
class InstanceServer;
class PanelMenuItem;
class PanelPlacement;
class PromptPort;
class QVAppExportServices;
class QVAppProcessorServices;
class QVBatchWindowController;
class QVDocumentController;
class QVImageWindowController;
class QVInfoPanelController;
class QVJobQueue;
class QVJobQueueWindowController;
class QVProfilesList;
class QtDocumentWindow;
class QuitController;
class QuitRequest;
class RecentDocuments;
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
    std::shared_ptr<QVAppExportServices> services;
    QVProfilesList* profilesList = nullptr;
    QVJobQueue* jobQueue = nullptr;
    std::shared_ptr<DisplayTransform> display;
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
  QVJobQueueWindowController& jobQueueWindow() { return *jobQueueWindow_; }
  SettingsPanelLink& settingsPanel() { return settingsPanel_; }
  HistogramPanelLink& histogramPanel() { return histogramPanel_; }
  QVDocumentController& documents() { return *documents_; }
  // The hand-over server while the application takes later launches, else null.
  InstanceServer* instanceServer() const { return instanceServer_.get(); }

 private:
  class OpenRequest;
  void openRequest(const std::vector<std::string>& paths, bool fromOutside, bool atLaunch);
  void launchEnded(const QVFileOpener::Outcome& outcome);
  // No later launch is handed to an application that is ending.
  void stopTakingLaunches();
  void makeWindow();
  void makeOpener();
  void buildWindowMenu();
  void buildBatchWindow(QMenu* windowMenu);
  void buildFileMenu();
  void makeQuit();

  Setup setup_;
  WindowLife life_;
  std::shared_ptr<QVAppProcessorServices> processorServices_;
  SettingsPanelLink settingsPanel_;
  HistogramPanelLink histogramPanel_;
  std::shared_ptr<RecentDocuments> recent_;
  std::shared_ptr<QVDocumentController> documents_;
  std::unique_ptr<QVImageWindowController> window_;
  std::unique_ptr<PanelPlacement> placement_;
  // Owned by the image window.
  QVInfoPanelController* infoPanel_ = nullptr;
  QVJobQueueWindowController* jobQueueWindow_ = nullptr;
  QVBatchWindowController* batchWindow_ = nullptr;
  QuitRequest* quitRequest_ = nullptr;
  std::shared_ptr<QtDocumentWindow> documentWindow_;
  std::unique_ptr<QVFileOpener> opener_;
  std::unique_ptr<CancelLoadingOnClose> cancelOnClose_;
  // Each open request runs on a thread of its own; all are waited for at the end.
  std::list<OpenRequest> requests_;
  std::unique_ptr<PanelMenuItem> infoMenuItem_;
  std::unique_ptr<PanelMenuItem> batchMenuItem_;
  std::unique_ptr<QuitController> quit_;
  std::unique_ptr<InstanceServer> instanceServer_;
};
