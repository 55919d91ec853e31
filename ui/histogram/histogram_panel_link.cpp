/*
 * Joins the histogram panel to its menu action and its remembered open state. Triggering the
 * action toggles the PanelMenuItem, which shows or closes the panel and retitles the action
 * through two callbacks; a panel that closes reports back through its closed callback.
 */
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
      // The exchange empties reopen_, so later Show events do nothing. The zero timer puts the
      // reopening off until the window has handled its own Show event.
      QTimer::singleShot(0, this, std::exchange(reopen_, {}));
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> reopen_;
};

}  // namespace

HistogramPanelLink::HistogramPanelLink(foundation::UserDefaults& defaults,
                                       QVGlobalProfiles& profiles, QWidget* window,
                                       QMenu* windowMenu)
    : colorSpaces_(defaults, profiles, foundation::NotificationCenter::default_center()),
      item_(*windowMenu->addAction(QString())),
      // A tool window of the image window floats above it.
      panel_(*new QVHistogramController(
          {&defaults, &colorSpaces_, profileItems()(), [this] { menuItem_.panelClosed(); }},
          window)),
      menuItem_(defaults,
                PanelMenuItem::Names{histogram_panel::kIsOpen, "Show Histogram", "Hide Histogram"},
                PanelMenuItem::Links{[this](bool visible) {
                                       // Closing a visible panel comes back through closeEvent to
                                       // panelClosed, also when the menu asked for it.
                                       if (visible)
                                         panel_.showPanel();
                                       else
                                         panel_.close();
                                     },
                                     [this](const std::string& title) {
                                       item_.setText(QString::fromStdString(title));
                                     }}) {
  QObject::connect(&item_, &QAction::triggered, [this] { menuItem_.toggle(); });
  if (menuItem_.openAtLastQuit())
    window->installEventFilter(new ReopenOnFirstShow([this] { menuItem_.show(); }, window));
}

// Returns a function rather than a list, so each call reads the profile lists anew; the
// constructor calls it once.
std::function<std::vector<histogram_panel::ColorSpaceItem>()> HistogramPanelLink::profileItems() {
  return [] {
    QVProfilesList& lists = QVProfilesList::sharedProfilesList();
    return histogram_panel::colorSpaceItems(lists.defaultOutputProfilesNameList(),
                                            lists.displayProfilesNameList(),
                                            lists.outputProfilesNameList());
  };
}
