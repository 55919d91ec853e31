/*
 * Assembles the application around its image window: it creates the panels, menus, job queue and
 * batch windows, and joins them by callbacks. Files arrive from the launch, the menus or a later
 * launch and pass through openRequest(), which sends them to the batch window or starts a thread
 * that loads them. That thread hands results to the main thread through the main queue, where
 * documents and windows are touched. Quitting goes through the quit hooks, and destruction first
 * stops new work, then ends the loading threads, then removes the window.
 */
#include "ui/app/window_application.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <thread>

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include "app/base/global_profiles.h"
#include "app/base/menu_validation.h"
#include "app/base/openable_types.h"
#include "app/base/panel_menu_item.h"
#include "app/batch/batch_window_core.h"
#include "app/document/document_controller.h"
#include "app/document/image_settings_catalog.h"
#include "app/document/open_options.h"
#include "app/document/recent_documents.h"
#include "app/document/source_raw_search.h"
#include "app/exportpanel/export_panel.h"
#include "app/launch/app_services.h"
#include "app/launch/quit_controller.h"
#include "app/preferences/preferences_keys.h"
#include "app/settingspanel/orientation_crop_controls.h"
#include "app/settingspanel/panel_profiles.h"
#include "app/settingspanel/presets_controls.h"
#include "app/settingspanel/presets_store.h"
#include "app/settingspanel/preview_droppers.h"
#include "app/settingspanel/profile_popups.h"
#include "app/settingspanel/settings_controller.h"
#include "color/profiles_list.h"
#include "engine/processor.h"
#include "export/job_queue.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/user_defaults.h"
#include "ui/app/bookmark_commands.h"
#include "ui/app/document_window_link.h"
#include "ui/app/editor_handover.h"
#include "ui/app/file_commands.h"
#include "ui/app/frame_autosave.h"
#include "ui/app/help_menu.h"
#include "ui/app/info_panel.h"
#include "ui/app/instance_server.h"
#include "ui/app/open_commands.h"
#include "ui/app/panel_placement.h"
#include "ui/app/quit_request.h"
#include "ui/app/recent_menu.h"
#include "ui/app/settings_menu_commands.h"
#include "ui/batch/batch_window.h"
#include "ui/histogram/histogram_panel_window.h"
#include "ui/imagewindow/image_window.h"
#include "ui/jobqueue/job_queue_window.h"
#include "ui/preferences/preferences_window.h"
#include "ui/settingspanel/presets_pane.h"
#include "ui/settingspanel/settings_undo_commands.h"
#include "ui/settingspanel/settings_window.h"

namespace fs = std::filesystem;

namespace {

constexpr auto kShutdownPump = std::chrono::milliseconds(10);
// How often a job about to replace an open image looks again while a question is on screen.
constexpr auto kQuestionPoll = std::chrono::milliseconds(100);

}  // namespace

// One open request on a thread of its own; it hands documents to the main thread and waits.
// `ended` runs on that thread with what the request found.
class WindowApplication::OpenRequest {
 public:
  // The thread starts in this initialiser and keeps `this` and the opener by reference, so the
  // object must stay at one address and the opener must outlive it. The finished flag is set last,
  // after `ended` has returned.
  OpenRequest(QVFileOpener& opener, QVFileOpener::Request request, RequestEnded ended)
      : thread_([this, &opener, request = std::move(request), ended = std::move(ended)] {
          const QVFileOpener::Outcome outcome = opener.openFiles(request);
          if (ended) ended(outcome);
          finished_.store(true);
        }) {}
  // Lets a thread waiting for the main thread finish (the completions drop their documents
  // once loading is cancelled) and joins it.
  ~OpenRequest() {
    while (!finished_.load()) dispatch::MainQueue::shared().pump_for(kShutdownPump);
    // A bare join could hang: the request may be blocked in a sync() that only this thread can
    // serve. The main queue is therefore pumped until the flag is set, after which the thread
    // needs nothing more from it.
    thread_.join();
  }
  // The running thread points back at this object, so it is neither copied nor moved.
  OpenRequest(const OpenRequest&) = delete;
  OpenRequest& operator=(const OpenRequest&) = delete;

 private:
  // Declared before thread_ so that it is initialised before the thread can store to it, and
  // destroyed after the thread.
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

// Many of these callbacks capture `this` and name members that are built later, such as documents_
// and batchWindow_. That holds only while none of them runs before its member exists, so take care
// when a constructor starts calling its hooks at once. The make functions also depend on earlier
// members: the menu and the windows need window_, and the batch item needs batchWindow_. The
// Window menu gets its items in the order these members are built.
WindowApplication::WindowApplication(Setup setup)
    : setup_(std::move(setup)),
      processorServices_(std::make_shared<QVAppProcessorServices>(setup_.services->profiles())),
      settingsPanel_(
          *setup_.defaults, *setup_.prompt, *processorServices_,
          std::make_shared<AppPanelProfiles>(*setup_.profilesList, setup_.services->profiles()),
          {[this](const auto& docs) {
             if (batchWindow_) batchWindow_->createJobsForImageDocs(docs);
           },
           [this] { return documents_->documents(); }}),
      window_(makeWindow()),
      windowMenu_(makeWindowMenu()),
      infoPanel_(
          *new QVInfoPanelController(window_.get(), [this] { infoItem_.item.panelClosed(); })),
      infoItem_(makePanelItem({"infoPanelIsOpen", "Show Info", "Hide Info"},
                              [this](bool visible) { infoPanel_.setVisible(visible); })),
      settingsWindow_(settingsPanel_.controller().shared_from_this(), window_.get(), &windowMenu_),
      histogramPanel_(*setup_.defaults, *setup_.services->profiles(), window_.get(), &windowMenu_),
      jobQueueItem_(*windowMenu_.addAction(QString())),
      jobQueueWindow_(makeJobQueueWindow()),
      exportServices_(makeExportServices()),
      recent_(std::make_shared<RecentDocuments>(*setup_.defaults)),
      documentWindow_(std::make_shared<QtDocumentWindow>(
          window_.get(), [this] { return documents_->hasEditedDocuments(); })),
      documents_(
          std::make_shared<QVDocumentController>(recent_, documentWindow_, *setup_.defaults)),
      placement_(*setup_.defaults, *window_),
      opener_(documents_, openerHooks()),
      cancelOnClose_(opener_, *window_),
      batchWindow_(makeBatchWindow()),
      batchItem_(makeBatchItem()),
      quit_(*setup_.prompt, quitHooks()),
      quitRequest_(*new QuitRequest(quit_, window_.get())),
      // Files a later launch hands over open here, and the window comes to the front.
      instanceServer_(
          std::make_unique<InstanceServer>([this](const std::vector<std::string>& paths) {
            if (!paths.empty()) open(paths);
            window_->show();
            window_->raise();
            window_->activateWindow();
          })) {
  // The jobs made from here on report to these windows.
  ExportServices::install(exportServices_);
  // The menus are linked in the body because by now all members, including the optional batch
  // item, are in their final place.
  linkWindowMenu();
  addEditMenu(*window_, settingsPanel_.controller().shared_from_this());
  buildFileMenu();
  // An application that is ending takes no later launch: that launch starts on its own.
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, window_.get(),
                   [this] { stopTakingLaunches(); });
  addPanelSettingsCommands(*window_, settingsWindow_.window().presetsPane());
  addHelpMenu(*window_, {&settingsWindow_.window(), setup_.prompt,
                         [](const QUrl& page) { QDesktopServices::openUrl(page); }});
}

// The order matters. New launches are refused first, and loading is cancelled so that waiting
// completions drop their documents. Clearing the requests then joins their threads while the
// window and documents_ still exist, because blocks they have queued run during that wait. Only
// then does the window go, followed by the quit controller's last work. Finally the plain services
// replace those that carry hooks to these windows.
WindowApplication::~WindowApplication() {
  stopTakingLaunches();
  opener_.cancelFileLoading();
  requests_.clear();
  window_.reset();
  quit_.applicationWillTerminate();
  ExportServices::install(setup_.services);
}

// Collects the window's callbacks and then creates it. window_ is still empty while this runs, so
// code here uses the local `window`, whereas the callbacks use window_ once they are called.
// settingsPanel_ is used directly and must already exist.
std::unique_ptr<QVImageWindowController> WindowApplication::makeWindow() {
  QVImageWindowController::Setup setup;
  setup.defaults = setup_.defaults;
  setup.prompt = setup_.prompt;
  setup.services = processorServices_;
  setup.imageLoaded = [this](const ImageWindowCore::Document& document) {
    settingsPanel_.controller().imageLoaded(document);
    settingsWindow_.imageLoaded(document);
  };
  setup.toolLinks.settingsPanelTools = settingsPanel_.toolButtonsHook();
  linkPreviewToolsToCropControls(settingsPanel_.controller(), setup.toolLinks);
  setup.previewFinished = [this](std::shared_ptr<const PreviewImage> buffer,
                                 const IccProfile* profile) {
    histogramPanel_.panel().updateHistogram(std::move(buffer), profile);
  };
  setup.imageFailed = [this](const ImageWindowCore::Document&, const std::string& message) {
    // The second argument is true when the strip holds exactly one image, so the launch logic can
    // tell a lone failure from one among several.
    life_.imageFailed(message, window_->core().strip().cells().size() == 1);
  };
  setup.currentSettings = [this] { return settingsPanel_.controller().currentSettings(); };
  setup.dngColorDefaultChanged = [this] {
    updateDNGColorDefaultOptions(settingsPanel_.controller());
  };
  setup.rotateQuarterTurn = [this](bool clockwise) {
    // The crop controls are looked up at each turn, and without them the command does nothing.
    if (const auto pane = OrientationCropControls::of(settingsPanel_.controller()))
      clockwise ? pane->rotateRight90() : pane->rotateLeft90();
  };
  setup.exportProfile = [this](int32_t tag, const std::string& name) {
    return export_panel::outputProfile(*setup_.services->profiles(), tag, name);
  };
  setup.exportProfileItems = HistogramPanelLink::profileItems();
  setup.openFiles = [this](const std::vector<std::string>& paths) { open(paths); };
  setup.panelKey = [this](const QKeyEvent& key) {
    return settingsWindow_.window().takeImageWindowKey(key);
  };
  setup.openRaw = [this](const fs::path& raw, const StandardImageSource& image) {
    return openRawAtPath(*documents_, raw, image, imageReadOptionsFromDefaults(*setup_.defaults));
  };
  // Every job is listed in the job queue window before it is queued.
  setup.queueJob = [this](std::shared_ptr<QVJobQueueItem> job) {
    // The window takes its copy of the pointer first, since the next line moves it away.
    jobQueueWindow_.addJob(job);
    setup_.jobQueue->postJobToQueue(std::move(job));
  };
  // Listed under File ▸ Open Recent, where the overwrite warning sends the user to reopen it.
  setup.imageReplaced = [this](const fs::path& file) {
    documents_->noteNewRecentDocumentURL(file);
  };
  setup.display = setup_.display;
  setup.screenProfiles = setup_.screenProfiles;
  setup.displayProfileChanged = [this] { histogramPanel_.panel().update(); };
  setup.documentClosed = [this](const ImageWindowCore::Document& document) {
    // The document leaves the list before the modified mark is worked out, so the mark reflects
    // the documents that remain: closing the only edited one clears it.
    document->close();
    documents_->removeDocument(document);
    window_->setWindowModified(documents_->hasEditedDocuments());
  };
  setup.infoFields = [this](const std::vector<std::pair<std::string, std::string>>& fields) {
    infoPanel_.showFields(fields);
  };
  setup.toolLinks.dropperClick = [this](int32_t tool, double x, double y, bool singleChannel) {
    // With no image processor there is nothing to sample, and the click is ignored.
    if (const auto processor = window_->core().imageProcessor())
      dropperToolClick(settingsPanel_.controller(), *processor, tool, x, y, singleChannel);
  };
  auto window = std::make_unique<QVImageWindowController>(std::move(setup));
  // The controls get a weak reference, so they do not keep the window's core alive after the
  // window is gone.
  if (const auto crop = OrientationCropControls::of(settingsPanel_.controller()))
    crop->setWindow(window->core().weak_from_this());
  return window;
}

// The action starts without text; the PanelMenuItem supplies "Show" or "Hide" titles through the
// second hook. The menu owns the action, so the reference stays valid as long as the menu does.
WindowApplication::PanelItem WindowApplication::makePanelItem(
    PanelMenuItem::Names names, std::function<void(bool)> setVisible) {
  QAction& action = *windowMenu_.addAction(QString());
  return {action, PanelMenuItem(*setup_.defaults, std::move(names),
                                {std::move(setVisible), [&action](const std::string& title) {
                                   action.setText(QString::fromStdString(title));
                                 }})};
}

// Its buttons act on the shared queue, and its summary text is shown in the image window. It is a
// child of that window, which deletes it, and its frame is restored and kept under its own
// autosave name.
QVJobQueueWindowController& WindowApplication::makeJobQueueWindow() {
  QVJobQueue& queue = *setup_.jobQueue;
  auto* jobs = new QVJobQueueWindowController(
      {[&queue] { queue.pause(); }, [&queue] { queue.resume(); },
       [&queue](const std::shared_ptr<QVJobQueueItem>& job) { queue.cancelJob(job); },
       [&queue] { queue.cancelAllJobs(); }},
      {&jobQueueItem_, [this](const std::string& text) { window_->setJobsText(text); }},
      window_.get());
  (new FrameAutosave(*setup_.defaults, *jobs, "JobQueue"))->restore();
  return *jobs;
}

// Derives services that can reach the windows from the ones in setup_. The constructor installs
// them for new jobs, and the destructor puts the plain ones back.
std::shared_ptr<QVAppExportServices> WindowApplication::makeExportServices() {
  QVAppExportServices::WindowHooks hooks;
  hooks.removeJob = jobQueueWindow_.remover();
  hooks.openFile = [](const fs::path& file, const std::string& program) {
    if (!openFileWithProgram(file, program))
      std::fprintf(stderr, "quillmark: could not open %s with %s\n", file.c_str(), program.c_str());
  };
  // The worker asks on its thread; the window and its processor are reached on the main thread.
  hooks.dumpImagePreviewCache = [alive = QPointer<QVImageWindowController>(window_.get())] {
    dispatch::MainQueue::shared().async([alive] {
      if (const auto processor = alive ? alive->core().imageProcessor() : nullptr)
        processor->dumpImagePreviewCache();
    });
  };
  // Closing the image and replacing its file are one task of the main thread, so the file
  // cannot be opened again between them. A question on screen is answered first: closing under
  // it would ask about an image that question may be closing too.
  hooks.replaceImageFile = [alive = QPointer<QVImageWindowController>(window_.get())](
                               const fs::path& original, const std::function<void()>& replace) {
    // Each round runs one attempt on the main thread. `replaced` stays empty while a modal window
    // is up, and the worker then sleeps 100 ms outside the main thread, so the user can answer.
    // With a question on screen for 250 ms, the attempts come at about 0, 100, 200 and 300 ms, and
    // the last one acts. If the image window is gone the file is replaced directly; if the
    // document refuses to close, nothing is replaced and the result is false.
    for (;;) {
      std::optional<bool> replaced;
      dispatch::MainQueue::shared().sync([&] {
        if (QApplication::activeModalWidget()) return;
        replaced = !alive || alive->closeDocumentAt(original);
        if (*replaced) replace();
      });
      if (replaced) return *replaced;
      std::this_thread::sleep_for(kQuestionPoll);
    }
  };
  return setup_.services->withWindowHooks(std::move(hooks));
}

// These hooks are called from the request threads. Those that touch documents, panels or prompts
// use sync(), so the loading thread waits until the main thread has finished and references
// captured by the blocks stay valid. For the same reason the main thread must not block on a
// request without pumping its queue.
QVFileOpener::Hooks WindowApplication::openerHooks() {
  foundation::UserDefaults& defaults = *setup_.defaults;
  QVFileOpener::Hooks hooks;
  hooks.preferences = [&defaults] { return fileOpenerPreferences(defaults); };
  hooks.placeholderProfile = [this](PlaceholderProfile kind) -> std::shared_ptr<const IccProfile> {
    QVGlobalProfiles& profiles = *setup_.services->profiles();
    const IccProfile* profile = kind == PlaceholderProfile::kROMMRGB
                                    ? profiles.proPhotoRGB_Profile()
                                    : profiles.adobeRGB_Profile();
    if (!profile) return nullptr;
    // The shared pointer takes over a reference of its own, which its deleter gives back, so the
    // result does not depend on the profile list keeping the profile.
    return {icc_profile_retain(profile).release(), IccProfileDeleter()};
  };
  hooks.loadSettingsFile = [this](const fs::path& path) {
    dispatch::MainQueue::shared().sync(
        [&] { loadSettingsFileAtPath(settingsPanel_.controller(), path); });
  };
  hooks.complete = [this](const QVFileOpener::Completion& completion) {
    dispatch::MainQueue::shared().sync([&] {
      // Checked on the main thread, where the destructor also cancels, so a completion that was
      // already queued is dropped instead of adding a document to a closing application. life_
      // counts an image only after its document was completed.
      if (opener_.loadingCancelled()) return;
      completion.completeIn(*documents_);
      life_.imageAdded();
    });
  };
  hooks.noteRecentFolder = [this](const fs::path& folder) {
    dispatch::MainQueue::shared().sync([&] { documents_->noteNewRecentDocumentURL(folder); });
  };
  hooks.forgetRecentFolder = [this](const fs::path& folder) {
    dispatch::MainQueue::shared().sync([&] { recent_->forgetRecentDocumentURL(folder); });
  };
  // Answered before the request ends, so that a launch that opened nothing ends after it.
  hooks.displayFileOpenError = [this](const std::string& text) {
    dispatch::MainQueue::shared().sync([&] {
      if (!opener_.loadingCancelled())
        setup_.prompt->ask({PromptAlert::Style::Warning, kFileOpenErrorTitle, text, {"OK"}});
    });
  };
  hooks.displaySettingsFileProblem = [this](const std::string& text) {
    dispatch::MainQueue::shared().sync([&] {
      if (!opener_.loadingCancelled())
        setup_.prompt->ask({PromptAlert::Style::Warning, kSettingsFileErrorTitle, text, {"OK"}});
    });
  };
  return hooks;
}

// The common path for every way of opening files. When the preference names the batch window and
// there is one, the files become jobs and no request starts, so `ended` is not called. Otherwise a
// request thread is started and this returns at once; `ended` later runs on that thread and must
// itself go to the main thread.
void WindowApplication::openRequest(const std::vector<std::string>& paths, bool fromOutside,
                                    RequestEnded ended) {
  // Without a batch window the files open for editing, whatever the preference says.
  if (batchWindow_ && opensIntoBatchWindow(*setup_.defaults)) {
    batchWindow_->createJobsForFiles({paths.begin(), paths.end()});
    return;
  }
  QVFileOpener::Request request;
  for (const std::string& path : paths) request.paths.emplace_back(path);
  request.recursive = setup_.defaults->bool_for_key(kRecursiveKey);
  request.fromOutside = fromOutside;
  requests_.emplace_back(opener_, std::move(request), std::move(ended));
}

// Loading goes on in the background, and launchEnded() runs on the main thread once the request is
// over, unless loading was cancelled meanwhile.
void WindowApplication::openAtLaunch(const std::vector<std::string>& paths) {
  openRequest(paths, true, [this](const QVFileOpener::Outcome& outcome) {
    dispatch::MainQueue::shared().sync([&] {
      if (!opener_.loadingCancelled()) launchEnded(outcome);
    });
  });
}

void WindowApplication::open(const std::vector<std::string>& paths) {
  openRequest(paths, true);
}

// Open Recent lists only folders that gave an image: one emptied since says so, rather than
// leaving the menu without a word.
void WindowApplication::openRecent(const std::string& path) {
  openRequest({path}, true, [this](const QVFileOpener::Outcome& outcome) {
    dispatch::MainQueue::shared().sync([&] {
      if (opener_.loadingCancelled()) return;
      // A request can name several empty folders, and each gets its own alert, one after the
      // other.
      for (const std::filesystem::path& folder : outcome.emptyFolders)
        setup_.prompt->ask(
            {PromptAlert::Style::Warning, kFileOpenErrorTitle, emptyFolderText(folder), {"OK"}});
    });
  });
}

void WindowApplication::launchEnded(const QVFileOpener::Outcome& outcome) {
  // Images the launch opened and that were closed before it ended, by a failure or by the user,
  // leave the ending to the window and its quit.
  const size_t opened = std::max(window_->core().strip().cells().size(), outcome.handedOver);
  // The larger count is used: with 2 images handed over and both closed since, the strip has 0
  // cells but `opened` is 2, so the launch does not count as one that opened nothing.
  const auto alert = life_.launchEnded(outcome, opened);
  if (!alert) return;
  // The alert may stay up for long, and a launch made meanwhile must not hand its files to a
  // program about to exit.
  stopTakingLaunches();
  // An alert without a message ends the program silently, with only the exit status to tell why.
  if (!alert->message.empty()) setup_.prompt->ask(*alert);
  QApplication::exit(life_.exitStatus());
}

// Destroying the server closes its socket; calling this again does nothing, as the pointer is then
// null.
void WindowApplication::stopTakingLaunches() { instanceServer_.reset(); }

QMenu& WindowApplication::makeWindowMenu() {
  // The Bookmarks menu comes before the Window menu.
  addBookmarkCommands(*window_, *setup_.defaults,
                      [this](const std::string& path) { open({path}); });
  return *window_->menuBar()->addMenu("Window");
}

// The connections keep references to the panel items, so this must run after the items reached
// their members and they must not be moved later. Panels open at the last quit are shown again
// here. The histogram is passed even if it stays closed, because placePanels() checks that itself
// and sets up its autosave.
void WindowApplication::linkWindowMenu() {
  const auto linkPanelItem = [](PanelItem& panel) {
    QObject::connect(&panel.action, &QAction::triggered, [&panel] { panel.item.toggle(); });
    if (panel.item.openAtLastQuit()) panel.item.show();
  };
  linkPanelItem(infoItem_);
  placement_.placePanels(&settingsWindow_.window(), &histogramPanel_.panel());
  QObject::connect(&jobQueueItem_, &QAction::triggered, [this] { jobQueueWindow_.toggleWindow(); });
  if (batchItem_) linkPanelItem(*batchItem_);
}

// Returns null when no batch core can be made. The callers allow for that: there is then no Window
// menu item, no Images menu command, and files always open for editing.
QVBatchWindowController* WindowApplication::makeBatchWindow() {
  foundation::UserDefaults& defaults = *setup_.defaults;
  BatchWindowCore::Hooks batchHooks;
  batchHooks.prompt = setup_.prompt;
  batchHooks.defaults = &defaults;
  batchHooks.panelSettings = [this] { return settingsPanel_.controller().currentSettings(); };
  batchHooks.postJobs = [this](const std::vector<std::shared_ptr<QVJobQueueItem>>& jobs) {
    // As with single jobs, the list shows them before the queue can start them.
    jobQueueWindow_.addJobs(jobs);
    setup_.jobQueue->postJobsToQueue(jobs);
  };
  batchHooks.outputProfile = [this](int32_t tag, const std::string& name) {
    return export_panel::outputProfile(*setup_.services->profiles(), tag, name);
  };
  batchHooks.services = exportServices_;
  auto batchCore = BatchWindowCore::make(std::move(batchHooks));
  if (!batchCore) return nullptr;
  QVBatchWindowController::Setup batchSetup;
  batchSetup.defaults = &defaults;
  batchSetup.profileItems = HistogramPanelLink::profileItems();
  // Read anew at each call, so presets saved since appear. Entries of other kinds in the presets
  // menu are left out.
  batchSetup.savedSettings = [] {
    std::vector<std::pair<std::string, fs::path>> saved;
    for (const PresetMenuItem& item : savedPresetsMenu(presetProductFolders(), false))
      if (item.kind == PresetMenuItem::Kind::Preset) saved.emplace_back(item.title, item.path);
    return saved;
  };
  // The batch window's button and the Images menu's item.
  const auto batchProcessSelected = [this] {
    // The strip's documents are of another type, so the pointers are converted one by one into the
    // base type the batch window takes.
    std::vector<std::shared_ptr<BatchImageDocument>> docs;
    for (const auto& document : window_->core().strip().selectedDocuments())
      docs.push_back(document);
    batchWindow_->createJobsForImageDocs(docs);
  };
  batchSetup.batchProcessSelectedImages = batchProcessSelected;
  window_->bindAppValidation(window_->findChild<QMenu*>("imagesMenu")
                                 ->addAction("Batch Process Selected Images", batchProcessSelected),
                             menu_tags::kNeedsImage);
  // batchItem_ is made right after this window and exists whenever the window does, so it can be
  // used here without a check.
  batchSetup.closed = [this] { batchItem_->item.panelClosed(); };
  return new QVBatchWindowController(std::move(batchCore), batchSetup, window_.get());
}

std::optional<WindowApplication::PanelItem> WindowApplication::makeBatchItem() {
  if (!batchWindow_) return std::nullopt;
  // "batchWindowIsOpen" is the preference under which the item remembers whether to reopen the
  // window.
  return makePanelItem({"batchWindowIsOpen", "Show Batch Window", "Hide Batch Window"},
                       [this](bool visible) {
                         if (visible) {
                           batchWindow_->showWindow();
                         } else {
                           batchWindow_->close();
                         }
                       });
}

void WindowApplication::buildFileMenu() {
  foundation::UserDefaults& defaults = *setup_.defaults;
  PromptPort& prompt = *setup_.prompt;
  QMenu* fileMenu = new QMenu("&File", window_.get());
  // File must stand first although other menus exist already, so it goes before action 0; on an
  // empty bar value(0) is null and the menu is simply appended.
  window_->menuBar()->insertMenu(window_->menuBar()->actions().value(0), fileMenu);
  auto* fileCommands =
      new FileCommands(*window_, {defaults, prompt,
                                  [this](const fs::path& path) {
                                    // A file that cannot be read gives no document, and the
                                    // duplicate is then not added to the window.
                                    if (auto document = QVImageDocument::initWithContentsOfURL(
                                            path, imageReadOptionsFromDefaults(*setup_.defaults)))
                                      documents_->completeLoading(document, true, false, false);
                                  }});
  // These must be the first items in the menu: they make Open… action 0 and a separator action 1,
  // and Open Recent is inserted before action 1, directly under Open…. Files chosen in the panel
  // are marked as not coming from outside, unlike those from Open Recent.
  addOpenCommands(
      fileMenu, *window_, defaults, prompt,
      [this](const std::vector<std::string>& paths) { openRequest(paths, false); });
  // Under Open…; chosen like a file the desktop hands over, as the overwrite warning tells users
  // to.
  addOpenRecentMenu(fileMenu, fileMenu->actions().value(1), *recent_,
                    [this](const std::string& path) { openRecent(path); });
  fileMenu->addSeparator();
  fileCommands->addToMenu(fileMenu);
  fileMenu->addSeparator();
  fileMenu->addAction("Preferences...", QKeySequence(Qt::CTRL | Qt::Key_Comma), [this] {
    sharedPreferencesWindow(*setup_.defaults, *setup_.prompt, window_.get()).showWindow();
  });
  fileMenu->addAction(quitRequest_.quitAction());
  fileMenu->setObjectName("fileMenu");
}

// The hooks are given by position, so their order must match the fields of QuitController::Hooks;
// several have the same signature, and the compiler would not notice a swap.
QuitController::Hooks WindowApplication::quitHooks() {
  QVJobQueue& queue = *setup_.jobQueue;
  return {[&queue] { return queue.jobCount(); },
          [&queue] { queue.cancelAllJobs(); },
          [this] { return window_->core().windowShouldClose(); },
          [this] { window_->core().windowWillClose(); },
          [this] { return settingsPanel_.controller().hasUnsavedOwnSettings(); },
          [this] {
            // The sheet opens from the event loop, after this hook has returned, so the quit
            // controller can first answer that the decision comes later. The window is the timer's
            // context, so nothing runs if it is destroyed before.
            QTimer::singleShot(0, window_.get(), [this] {
              PresetsPane& pane = settingsWindow_.window().presetsPane();
              // The settings the question was about, not those of the image on show.
              const bool saved = pane.runSaveSheet(settingsPanel_.controller().ownSettings());
              // Three ends are told apart: a sheet the user left gives Cancelled, and an accepted
              // one gives SaveFailed or Saved, depending on the pane's last outcome.
              quit_.savePresetSheetEnded(!saved ? QuitController::SheetEnd::Cancelled
                                         : pane.lastSaveOutcome() ==
                                                 PresetsControls::SaveOutcome::Failed
                                             ? QuitController::SheetEnd::SaveFailed
                                             : QuitController::SheetEnd::Saved);
            });
          },
          [this](bool terminate) { quitRequest_.replyToApplicationShouldTerminate(terminate); },
          [this] { setup_.defaults->synchronize(); },
          [] { QVImageSettingsCatalog::sharedImageSettingsCatalog().saveCatalogToDisk(); },
          [&queue] { queue.waitForRunningJob(); },
          [this] {
            // Optional: a setup without this callback has no services to stop here.
            if (setup_.stopServices) setup_.stopServices();
          }};
}
