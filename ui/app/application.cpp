#include "ui/app/application.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

#include <QApplication>

#include "app/base/display_transform.h"
#include "app/launch/app_services.h"
#include "app/launch/headless_start.h"
#include "app/launch/system_check.h"
#include "app/launch/window_launch.h"
#include "color/profiles_list.h"
#include "export/export_formats.h"
#include "export/job_queue.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/user_defaults.h"
#include "ui/app/display_profile.h"
#include "ui/app/instance_server.h"
#include "ui/app/qt_prompt.h"
#include "ui/app/window_application.h"
#include "ui/imagewindow/image_window.h"
#include "ui/imagewindow/open_panel.h"

namespace {

// Runs the main queue's work inside Qt's event loop: every post schedules one pump.
void connectMainQueue() {
  dispatch::MainQueue& queue = dispatch::MainQueue::shared();
  queue.become_main_thread();
  queue.set_wakeup([] {
    QMetaObject::invokeMethod(
        qApp, [] { dispatch::MainQueue::shared().pump(); }, Qt::QueuedConnection);
  });
}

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
  QVProfilesList::sharedProfilesList().readAllProfiles();
  connectMainQueue();
  foundation::UserDefaults& defaults = foundation::UserDefaults::standard();

  // Without a menu bar of its own the application has nothing to show until images are chosen.
  const std::vector<std::string> requested =
      paths.empty() ? chooseImagesAtLaunch(defaults, prompt,
                                           [&defaults] { return OpenPanel(nullptr, defaults).run(); })
                    : paths;
  if (requested.empty()) {
    std::fputs("quillmark: no images chosen\n", stderr);
    stopHeadlessApplication();
    return 0;
  }

  std::unique_ptr<WindowApplication> app;
  // Made before the application and gone after it: the image window asks it for profiles.
  X11ScreenProfiles screenProfiles([&app](int screen) {
    if (app) app->window().screenProfileChanged(screen);
  });
  WindowApplication::Setup setup;
  setup.defaults = &defaults;
  setup.prompt = &prompt;
  setup.services = services;
  setup.profilesList = &QVProfilesList::sharedProfilesList();
  setup.jobQueue = &QVJobQueue::sharedJobQueue();
  setup.display = std::make_shared<DisplayTransform>(screenProfiles.screenProfile(0));
  setup.screenProfiles = &screenProfiles;
  setup.stopServices = [] { stopHeadlessApplication(); };
  try {
    app = std::make_unique<WindowApplication>(std::move(setup));
  } catch (const std::bad_alloc&) {
    prompt.ask(criticalFailureAlert(kImageWindowFailure));
    stopHeadlessApplication();
    return 1;
  }
  prompt.setParent(&app->window());
  app->openAtLaunch(requested);
  QApplication::exec();
  // The prompt's window goes with the application.
  prompt.setParent(nullptr);
  const WindowLife life = app->life();
  app.reset();
  std::fputs(life.exitMessage().c_str(), stderr);
  return life.exitStatus();
}
