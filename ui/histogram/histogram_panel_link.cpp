#include "ui/histogram/histogram_panel_link.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QTimer>
#include <utility>

#include "color/profiles_list.h"
#include "platform/foundation/notification_center.h"
#include "ui/histogram/histogram_panel_window.h"

namespace {

// Reopens the panel the first time the image window shows, so that it floats above the window
// rather than under it.
class ReopenOnFirstShow : public QObject {
 public:
  ReopenOnFirstShow(std::function<void()> reopen, QObject* parent)
      : QObject(parent), reopen_(std::move(reopen)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && reopen_) {
      QTimer::singleShot(0, this, std::exchange(reopen_, {}));
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> reopen_;
};

}  // namespace

HistogramPanelLink::HistogramPanelLink(foundation::UserDefaults& defaults,
                                       QVGlobalProfiles& profiles)
    : colorSpaces_(defaults, profiles, foundation::NotificationCenter::default_center()) {
  QVHistogramController::Setup setup;
  setup.defaults = &defaults;
  setup.colorSpaces = &colorSpaces_;
  setup.colorSpaceItems = profileItems()();
  setup.closed = [this] {
    if (menuItem_) menuItem_->panelClosed();
  };
  panel_ = new QVHistogramController(std::move(setup), nullptr);
}

std::function<std::vector<histogram_panel::ColorSpaceItem>()> HistogramPanelLink::profileItems()
    const {
  return [] {
    QVProfilesList& lists = QVProfilesList::sharedProfilesList();
    return histogram_panel::colorSpaceItems(lists.defaultOutputProfilesNameList(),
                                            lists.displayProfilesNameList(),
                                            lists.outputProfilesNameList());
  };
}

HistogramPanelLink::~HistogramPanelLink() {
  if (!attached_) delete panel_;
}

std::function<void(std::shared_ptr<const PreviewImage>, const IccProfile*)>
HistogramPanelLink::previewHook() {
  QVHistogramController* panel = panel_;
  return [panel](std::shared_ptr<const PreviewImage> buffer, const IccProfile* profile) {
    panel->updateHistogram(std::move(buffer), profile);
  };
}

void HistogramPanelLink::attach(QWidget* window, QMenu* windowMenu) {
  // A tool window of the image window floats above it; the window owns it from here on.
  panel_->setParent(window, panel_->windowFlags());
  attached_ = true;
  QAction* item = windowMenu->addAction(QString());
  menuItem_ = std::make_unique<PanelMenuItem>(
      panel_->defaults(),
      PanelMenuItem::Names{histogram_panel::kIsOpen, "Show Histogram", "Hide Histogram"},
      PanelMenuItem::Links{[this](bool visible) {
                             if (visible)
                               panel_->showPanel();
                             else
                               panel_->close();
                           },
                           [item](const std::string& title) {
                             item->setText(QString::fromStdString(title));
                           }});
  QObject::connect(item, &QAction::triggered, [this] { menuItem_->toggle(); });
  if (!menuItem_->openAtLastQuit()) return;
  window->installEventFilter(new ReopenOnFirstShow([this] { menuItem_->show(); }, window));
}
