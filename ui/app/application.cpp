#include "ui/app/application.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <list>
#include <memory>
#include <new>
#include <thread>

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include "app/app_services.h"
#include "app/batch_window_core.h"
#include "app/bookmarks.h"
#include "app/document_controller.h"
#include "app/export_panel.h"
#include "app/file_opener.h"
#include "app/headless_start.h"
#include "app/menu_validation.h"
#include "app/image_settings_catalog.h"
#include "app/open_options.h"
#include "app/panel_menu_item.h"
#include "app/preferences_keys.h"
#include "app/quit_controller.h"
#include "app/recent_documents.h"
#include "app/settingspanel/orientation_crop_controls.h"
#include "app/settingspanel/panel_profiles.h"
#include "app/settingspanel/presets_controls.h"
#include "app/settingspanel/profile_popups.h"
#include "app/settingspanel/presets_store.h"
#include "app/settingspanel/preview_droppers.h"
#include "app/settingspanel/settings_controller.h"
#include "app/source_raw_search.h"
#include "app/system_check.h"
#include "app/window_launch.h"
#include "color/profiles_list.h"
#include "engine/processor.h"
#include "engine/processor_services.h"
#include "export/export_formats.h"
#include "export/job_queue.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/user_defaults.h"
#include "ui/app/bookmark_commands.h"
#include "ui/batch/batch_window.h"
#include "ui/app/display_profile.h"
#include "ui/app/document_window_link.h"
#include "ui/app/editor_handover.h"
#include "ui/app/file_commands.h"
#include "ui/app/help_menu.h"
#include "ui/app/info_panel.h"
#include "ui/app/instance_server.h"
#include "ui/app/open_commands.h"
#include "ui/app/open_panel.h"
#include "ui/app/qt_prompt.h"
#include "ui/app/quit_request.h"
#include "ui/app/settings_menu_commands.h"
#include "ui/histogram/histogram_panel_link.h"
#include "ui/imagewindow/image_window.h"
#include "ui/jobqueue/job_queue_window.h"
#include "ui/settingspanel/presets_pane.h"
#include "ui/preferences/preferences_window.h"
#include "ui/settingspanel/settings_panel_link.h"
#include "ui/settingspanel/settings_undo_commands.h"
#include "ui/settingspanel/settings_window.h"

namespace fs = std::filesystem;

namespace {

constexpr auto kShutdownPump = std::chrono::milliseconds(10);

// Runs the main queue's work inside Qt's event loop: every post schedules one pump.
void connectMainQueue() {
  dispatch::MainQueue& queue = dispatch::MainQueue::shared();
  queue.become_main_thread();
  queue.set_wakeup([] {
    QMetaObject::invokeMethod(
        qApp, [] { dispatch::MainQueue::shared().pump(); }, Qt::QueuedConnection);
  });
}

// One open request on a thread of its own; it hands documents to the main thread and waits.
class OpenRequest {
 public:
  OpenRequest(QVFileOpener& opener, QVFileOpener::Request request)
      : thread_([this, &opener, request = std::move(request)] {
          opener.openFiles(request);
          finished_.store(true);
        }) {}
  // Lets a thread waiting for the main thread finish (the completions drop their documents
  // once loading is cancelled) and joins it.
  ~OpenRequest() {
    while (!finished_.load()) dispatch::MainQueue::shared().pump_for(kShutdownPump);
    thread_.join();
  }
  OpenRequest(const OpenRequest&) = delete;
  OpenRequest& operator=(const OpenRequest&) = delete;

 private:
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

}  // namespace

int runWindowApplication(int argc, char** argv, const std::vector<std::string>& paths) {
  // Without a display Qt would end the process; say so instead.
  if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") &&
      !std::getenv("WAYLAND_DISPLAY")) {
    std::fprintf(stderr,
                 "quillmark: no display to open the image window on; use --batch or --info.\n");
    return 2;
  }
  QApplication application(argc, argv);
  QApplication::setApplicationName("Ostravel Rezaruvav");
  // The program already running for this user opens the files instead.
  if (handOverToRunningInstance(paths)) return 0;
  QtPromptPort prompt;
  if (!checkSystemAtLaunch(runningSystemVersion(), prompt)) return 1;
  auto services = startHeadlessApplication();
  if (!services) {
    prompt.ask(criticalFailureAlert(
        "The application could not start its metadata services and will now exit."));
    return 1;
  }
  // Made at launch, so that the first export and the first profile menu find them ready.
  ExporterArray::sharedExporterArray();
  QVProfilesList::sharedProfilesList();
  connectMainQueue();
  foundation::UserDefaults& defaults = foundation::UserDefaults::standard();

  // Without a menu bar of its own the application has nothing to show until images are chosen.
  const std::vector<std::string> requested =
      paths.empty() ? chooseImagesAtLaunch(defaults, prompt,
                                           [&defaults] { return OpenPanel(nullptr, defaults).run(); })
                    : paths;
  if (requested.empty()) {
    stopHeadlessApplication();
    return 0;
  }

  std::shared_ptr<QVDocumentController> documents;
  // Made with the window, which owns it and keeps it above itself.
  QVInfoPanelController* infoPanel = nullptr;
  std::unique_ptr<QVImageWindowController> window;
  QVImageWindowController::Setup setup;
  setup.defaults = &defaults;
  setup.prompt = &prompt;
  auto processorServices = std::make_shared<QVAppProcessorServices>(services->profiles());
  SettingsPanelLink settingsPanel(
      defaults, prompt, *processorServices,
      std::make_shared<AppPanelProfiles>(QVProfilesList::sharedProfilesList(), services->profiles()));
  setup.services = processorServices;
  setup.imageLoaded = settingsPanel.imageLoadedHook();
  setup.toolLinks.settingsPanelTools = settingsPanel.toolButtonsHook();
  linkPreviewToolsToCropControls(settingsPanel.controller(), setup.toolLinks);
  HistogramPanelLink histogramPanel(defaults, *services->profiles());
  setup.previewFinished = histogramPanel.previewHook();
  setup.currentSettings = [&settingsPanel] { return settingsPanel.controller().currentSettings(); };
  setup.dngColorDefaultChanged = [&settingsPanel] { updateDNGColorDefaultOptions(settingsPanel.controller()); };
  setup.rotateQuarterTurn = [&settingsPanel](bool clockwise) { if (const auto pane = OrientationCropControls::of(settingsPanel.controller())) clockwise ? pane->rotateRight90() : pane->rotateLeft90(); };
  setup.exportProfile = [&services](int32_t tag, const std::string& name) {
    return export_panel::outputProfile(*services->profiles(), tag, name);
  };
  setup.exportProfileItems = histogramPanel.profileItems();
  setup.openRaw = [&documents, &defaults](const fs::path& raw, const StandardImageSource& image) {
    return openRawAtPath(*documents, raw, image, imageReadOptionsFromDefaults(defaults));
  };
  // Made with the window, which owns it; every job is listed there before it is queued.
  QVJobQueueWindowController* jobQueueWindow = nullptr;
  setup.queueJob = [&jobQueueWindow](std::shared_ptr<QVJobQueueItem> job) {
    jobQueueWindow->addJob(job);
    QVJobQueue::sharedJobQueue().postJobToQueue(std::move(job));
  };
  setup.display = std::make_shared<DisplayTransform>(displayProfileFromX11());
  setup.documentClosed = [&documents](const ImageWindowCore::Document& document) {
    document->close();
    documents->removeDocument(document);
  };
  setup.infoFields = [&infoPanel](const std::vector<std::pair<std::string, std::string>>& f) {
    if (infoPanel) infoPanel->showFields(f);
  };
  setup.toolLinks.dropperClick = [&settingsPanel, &window](int32_t tool, double x, double y,
                                                           bool singleChannel) {
    if (const auto processor = window->core().imageProcessor())
      dropperToolClick(settingsPanel.controller(), *processor, tool, x, y, singleChannel);
  };
  try {
    window = std::make_unique<QVImageWindowController>(std::move(setup));
  } catch (const std::bad_alloc&) {
    prompt.ask(criticalFailureAlert(kImageWindowFailure));
    stopHeadlessApplication();
    return 1;
  }
  prompt.setParent(window.get());
  if (const auto crop = OrientationCropControls::of(settingsPanel.controller()))
    crop->setWindow(window->core().weak_from_this());
  infoPanel = new QVInfoPanelController(window.get());
  jobQueueWindow = new QVJobQueueWindowController(
      {[] { QVJobQueue::sharedJobQueue().pause(); }, [] { QVJobQueue::sharedJobQueue().resume(); },
       [](const std::shared_ptr<QVJobQueueItem>& job) { QVJobQueue::sharedJobQueue().cancelJob(job); },
       [] { QVJobQueue::sharedJobQueue().cancelAllJobs(); }},
      window.get());
  services->setJobRemover(jobQueueWindow->remover());
  services->setFileOpener([](const fs::path& file, const std::string& program) {
    if (!openFileWithProgram(file, program))
      std::fprintf(stderr, "quillmark: could not open %s with %s\n", file.c_str(), program.c_str());
  });
  // The worker asks on its thread; the window and its processor are reached on the main thread.
  services->setPreviewCacheDumper([alive = QPointer<QVImageWindowController>(window.get())] {
    dispatch::MainQueue::shared().async([alive] {
      if (const auto processor = alive ? alive->core().imageProcessor() : nullptr)
        processor->dumpImagePreviewCache();
    });
  });
  auto documentWindow = std::make_shared<QtDocumentWindow>(window.get());
  documents = std::make_shared<QVDocumentController>(std::make_shared<RecentDocuments>(defaults),
                                                     documentWindow, defaults);
  documentWindow->setDocumentController(documents.get());

  QVFileOpener::Hooks hooks;
  hooks.readOptions = imageReadOptionsFromDefaults(defaults);
  hooks.loadSettingsFile = [&settingsPanel](const fs::path& path) {
    dispatch::MainQueue::shared().sync(
        [&] { loadSettingsFileAtPath(settingsPanel.controller(), path); });
  };
  QVFileOpener* openerRef = nullptr;  // the opener made below; its cancel flag is read here
  hooks.complete = [&](const std::shared_ptr<QVImageDocument>& document, bool isNew, bool first,
                       bool recent) {
    dispatch::MainQueue::shared().sync([&] {
      if (!openerRef->loadingCancelled())
        documents->completeLoading(document, isNew, first, recent);
    });
  };
  hooks.noteRecentFolder = [&documents](const fs::path& folder) {
    dispatch::MainQueue::shared().sync([&] { documents->noteNewRecentDocumentURL(folder); });
  };
  hooks.displayFileOpenError = [&prompt](const std::string& text) {
    dispatch::MainQueue::shared().async([&prompt, text] {
      prompt.ask({PromptAlert::Style::Warning, "File Open Error", text, {"OK"}});
    });
  };
  QVFileOpener opener(documents, std::move(hooks));
  openerRef = &opener;
  CancelLoadingOnClose cancelOnClose(opener);
  window->installEventFilter(&cancelOnClose);
  // Each open request runs on a thread of its own; all are waited for when the application ends.
  std::list<OpenRequest> requests;
  QVBatchWindowController* batchWindow = nullptr;  // owned by the image window
  const auto openRequest = [&](const std::vector<std::string>& paths, bool fromOutside) {
    if (batchWindow && opensIntoBatchWindow(defaults)) {
      batchWindow->createJobsForFiles({paths.begin(), paths.end()});
      return;
    }
    QVFileOpener::Request request;
    for (const std::string& path : paths) request.paths.emplace_back(path);
    request.recursive = defaults.bool_for_key(kRecursiveKey);
    request.fromOutside = fromOutside;
    requests.emplace_back(opener, std::move(request));
  };
  const auto open = [&openRequest](const std::vector<std::string>& paths) {
    openRequest(paths, true);
  };

  addBookmarkCommands(*window, defaults, [&open](const std::string& path) { open({path}); });
  QMenu* windowMenu = window->menuBar()->addMenu("Window");
  QAction* infoItem = windowMenu->addAction(QString());
  PanelMenuItem infoMenuItem(
      defaults, {"infoPanelIsOpen", "Show Info", "Hide Info"},
      {[infoPanel](bool visible) { infoPanel->setVisible(visible); },
       [infoItem](const std::string& title) { infoItem->setText(QString::fromStdString(title)); }});
  QObject::connect(infoItem, &QAction::triggered, [&infoMenuItem] { infoMenuItem.toggle(); });
  infoPanel->setClosedHandler([&infoMenuItem] { infoMenuItem.panelClosed(); });
  if (infoMenuItem.openAtLastQuit()) infoMenuItem.show();
  settingsPanel.attach(window.get(), windowMenu);
  histogramPanel.attach(window.get(), windowMenu);
  QAction* jobQueueItem = windowMenu->addAction(QString());
  jobQueueWindow->setMenuItem(jobQueueItem);
  QObject::connect(jobQueueItem, &QAction::triggered,
                   [jobQueueWindow] { jobQueueWindow->toggleWindow(); });
  BatchWindowCore::Hooks batchHooks;
  batchHooks.prompt = &prompt;
  batchHooks.defaults = &defaults;
  batchHooks.panelSettings = [&settingsPanel] {
    return settingsPanel.controller().currentSettings();
  };
  batchHooks.postJobs = [jobQueueWindow](const std::vector<std::shared_ptr<QVJobQueueItem>>& jobs) {
    jobQueueWindow->addJobs(jobs);
    QVJobQueue::sharedJobQueue().postJobsToQueue(jobs);
  };
  batchHooks.commonProfile = [&services](int32_t tag) {
    return export_panel::outputProfile(*services->profiles(), tag, {});
  };
  std::unique_ptr<PanelMenuItem> batchMenuItem;
  if (auto batchCore = BatchWindowCore::make(std::move(batchHooks))) {
    QVBatchWindowController::Setup batchSetup;
    batchSetup.defaults = &defaults;
    batchSetup.savedSettings = [] {
      std::vector<std::pair<std::string, fs::path>> saved;
      for (const PresetMenuItem& item : savedPresetsMenu(presetProductFolders(), false))
        if (item.kind == PresetMenuItem::Kind::Preset) saved.emplace_back(item.title, item.path);
      return saved;
    };
    // The batch window's button and the Images menu's item.
    const auto batchProcessSelected = [&batchWindow, &window] {
      std::vector<std::shared_ptr<BatchImageDocument>> docs;
      for (const auto& document : window->core().strip().selectedDocuments())
        docs.push_back(document);
      batchWindow->createJobsForImageDocs(docs);
    };
    batchSetup.batchProcessSelectedImages = batchProcessSelected;
    window->bindAppValidation(window->findChild<QMenu*>("imagesMenu")->addAction(
                                  "Batch Process Selected Images", batchProcessSelected),
                              menu_tags::kNeedsImage);
    batchSetup.closed = [&batchMenuItem] { batchMenuItem->panelClosed(); };
    batchWindow = new QVBatchWindowController(std::move(batchCore), batchSetup, window.get());
    QAction* batchItem = windowMenu->addAction(QString());
    batchMenuItem = std::make_unique<PanelMenuItem>(
        defaults, PanelMenuItem::Names{"batchWindowIsOpen", "Show Batch Window", "Hide Batch Window"},
        PanelMenuItem::Links{
            [&batchWindow](bool visible) {
              if (visible) {
                batchWindow->showWindow();
              } else {
                batchWindow->close();
              }
            },
            [batchItem](const std::string& title) { batchItem->setText(QString::fromStdString(title)); }});
    QObject::connect(batchItem, &QAction::triggered, [&batchMenuItem] { batchMenuItem->toggle(); });
    if (batchMenuItem->openAtLastQuit()) batchMenuItem->show();
  }
  settingsPanel.controller().setBatchHandOver([&batchWindow](const auto& docs) { if (batchWindow) batchWindow->createJobsForImageDocs(docs); });
  settingsPanel.window()->presetsPane().cameraDefaults().setOpenDocuments(
      [&documents] { return documents->documents(); });

  // Files a second launch hands over open here, and the window comes to the front.
  InstanceServer instanceServer([&open, &window](const std::vector<std::string>& handed) {
    if (!handed.empty()) open(handed);
    window->show();
    window->raise();
    window->activateWindow();
  });

  addEditMenu(*window, settingsPanel.controller().shared_from_this());
  QMenu* fileMenu = new QMenu("&File", window.get());
  window->menuBar()->insertMenu(window->menuBar()->actions().value(0), fileMenu);
  auto* fileCommands = new FileCommands(
      *window, {defaults, prompt,
                [&documents, &defaults](const fs::path& path) {
                  if (auto document = QVImageDocument::initWithContentsOfURL(
                          path, imageReadOptionsFromDefaults(defaults)))
                    documents->completeLoading(document, true, false, false);
                },
                [&documents](const std::shared_ptr<QVImageDocument>& document) {
                  document->close();
                  documents->removeDocument(document);
                }});
  addOpenCommands(fileMenu, *window, defaults, prompt,
                  [&openRequest](const std::vector<std::string>& paths) { openRequest(paths, false); });
  fileMenu->addSeparator();
  fileCommands->addToMenu(fileMenu);
  fileMenu->addSeparator();
  fileMenu->addAction("Preferences...", QKeySequence(Qt::CTRL | Qt::Key_Comma), [&] { sharedPreferencesWindow(defaults, prompt, window.get()).showWindow(); });

  QuitRequest* quitRequest = nullptr;
  QuitController quit(
      prompt,
      {[] { return QVJobQueue::sharedJobQueue().jobCount(); },
       [] { QVJobQueue::sharedJobQueue().cancelAllJobs(); },
       [&window] { return !window->isVisible() || window->close(); },
       [&settingsPanel] { return settingsPanel.controller().hasUnsavedChanges(); },
       [&settingsPanel, &quit, &window] {
         QTimer::singleShot(0, window.get(), [&settingsPanel, &quit] {
           PresetsPane& pane = settingsPanel.window()->presetsPane();
           const bool saved = pane.runSaveSheet();
           quit.savePresetSheetEnded(
               !saved ? QuitController::SheetEnd::Cancelled
               : pane.lastSaveOutcome() == PresetsControls::SaveOutcome::Failed
                   ? QuitController::SheetEnd::SaveFailed
                   : QuitController::SheetEnd::Saved);
         });
       },
       [&quitRequest](bool terminate) {
         quitRequest->replyToApplicationShouldTerminate(terminate);
       },
       [&defaults] { defaults.synchronize(); },
       [] { QVImageSettingsCatalog::sharedImageSettingsCatalog().saveCatalogToDisk(); },
       [] { QVJobQueue::sharedJobQueue().waitForRunningJob(); },
       [] { stopHeadlessApplication(); }});
  quitRequest = new QuitRequest(quit, window.get());
  fileMenu->addAction(quitRequest->quitAction());
  addPanelSettingsCommands(*window, settingsPanel.window()->presetsPane());
  addHelpMenu(*window, {settingsPanel.window(), &prompt,
                        [](const QUrl& page) { QDesktopServices::openUrl(page); }});

  open(requested);
  const int status = QApplication::exec();
  opener.cancelFileLoading();
  requests.clear();
  window.reset();
  quit.applicationWillTerminate();
  return status;
}
