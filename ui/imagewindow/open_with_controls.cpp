/*
 * Offers the remembered applications in a popup and lets the user add one from the desktop's list.
 * A new application goes from choose to addApplication, which stores it, refreshes the popup
 * through showChoice, tells the owner and then posts a notification. Other instances pass that
 * notification to their owners, which are expected to call showChoice again. The callbacks in
 * Setup are optional and are tested before each call.
 */
#include "ui/imagewindow/open_with_controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/base/desktop_applications.h"
#include "platform/foundation/user_defaults.h"

namespace {

constexpr const char* kOpenWithAppsKey = "openWithApps";
constexpr const char* kListModified = "OpenWithListModified";
// Holds the path of an item's desktop entry, beside the name that the list shows.
constexpr int kEntryRole = Qt::UserRole + 1;

}  // namespace

OpenWithControls::OpenWithControls(Setup setup, QWidget* parent)
    : QWidget(parent), setup_(std::move(setup)) {
  setObjectName("openWithControls");
  checkbox_ = new QCheckBox("Open with", this);
  checkbox_->setObjectName("openWithAppCheckbox");
  popup_ = new QComboBox(this);
  popup_->setObjectName("openWithAppPopup");
  popup_->setMinimumContentsLength(16);
  // Stays disabled until showChoice finds a stored list to fill it with.
  popup_->setEnabled(false);
  choose_ = new QPushButton("Choose…", this);
  choose_->setObjectName("openWithChooseButton");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(checkbox_);
  row->addWidget(popup_, 1);
  row->addWidget(choose_);
  const auto report = [this] {
    if (setup_.changed) setup_.changed(checkbox_->isChecked(), popup_->currentText().toStdString());
  };
  // clicked and activated are sent for the user's actions only, unlike toggled and
  // currentIndexChanged, so showChoice can set both controls without reporting a change to the
  // owner.
  connect(checkbox_, &QCheckBox::clicked, this, report);
  connect(popup_, &QComboBox::activated, this, report);
  connect(choose_, &QPushButton::clicked, this, [this] { choose(); });
  observer_ = foundation::NotificationCenter::default_center().add_observer(
      kListModified, nullptr, [this](const foundation::Notification& note) {
        // The sender skips its own notification, having refreshed itself in addApplication
        // already.
        if (note.object != this && setup_.listModified) setup_.listModified();
      });
}

OpenWithControls::~OpenWithControls() {
  // The observer's function holds `this`, so it must not outlive the object.
  foundation::NotificationCenter::default_center().remove_observer(observer_);
}

void OpenWithControls::showChoice(const std::string& name, bool enabled) {
  if (const auto apps =
          setup_.defaults ? setup_.defaults->dictionary_for_key(kOpenWithAppsKey) : std::nullopt) {
    popup_->clear();
    for (const auto& [title, file] : *apps) popup_->addItem(QString::fromStdString(title));
    popup_->setEnabled(true);
  }
  const int index = name.empty() ? -1 : popup_->findText(QString::fromStdString(name));
  // findText gives -1 for a name that is not listed, and the first item is then selected. In an
  // empty popup index 0 selects nothing.
  popup_->setCurrentIndex(index >= 0 ? index : 0);
  checkbox_->setChecked(enabled);
}

void OpenWithControls::addApplication(const std::string& name, const std::string& desktopFile) {
  if (setup_.defaults) {
    // The dictionary is read, changed and written back whole, so the other entries survive. A name
    // that is already there gets the new desktop file instead of a second entry.
    foundation::PlistDictionary apps = setup_.defaults->dictionary_for_key(kOpenWithAppsKey)
                                           .value_or(foundation::PlistDictionary{});
    apps[name] = desktopFile;
    setup_.defaults->set(kOpenWithAppsKey, std::move(apps));
    setup_.defaults->synchronize();
  }
  // Has to follow the store, because showChoice rebuilds the popup from the preferences.
  showChoice(name, true);
  if (setup_.changed) setup_.changed(true, name);
  // Posted last, so that whoever reads the list in answer finds the new entry in it.
  foundation::NotificationCenter::default_center().post(kListModified, this);
}

void OpenWithControls::choose() {
  QDialog dialog(this);
  dialog.setObjectName("openWithChooser");
  dialog.setWindowTitle("Select Open With Application");
  auto* list = new QListWidget(&dialog);
  list->setObjectName("openWithAppList");
  const std::string mimeType = setup_.mimeType ? setup_.mimeType() : std::string();
  for (const DesktopEntry& entry : desktop_applications::forMimeType(mimeType)) {
    auto* item = new QListWidgetItem(QIcon::fromTheme(QString::fromStdString(entry.icon)),
                                     QString::fromStdString(entry.name), list);
    item->setData(kEntryRole, QString::fromStdString(entry.file.string()));
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, &dialog);
  QPushButton* accept = buttons->addButton("Choose", QDialogButtonBox::AcceptRole);
  accept->setObjectName("openWithChooserAccept");
  accept->setEnabled(false);
  // The row is -1 when nothing is current, which disables the button again.
  connect(list, &QListWidget::currentRowChanged, accept,
          [accept](int row) { accept->setEnabled(row >= 0); });
  // A double click closes the dialog directly, without going through the button.
  connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(
      new QLabel(QString("Applications for %1:").arg(QString::fromStdString(mimeType)), &dialog));
  layout->addWidget(list, 1);
  layout->addWidget(buttons);
  dialog.resize(380, 320);
  // The current item is tested too, since it is read right after and may be null.
  if (dialog.exec() != QDialog::Accepted || !list->currentItem()) return;
  addApplication(list->currentItem()->text().toStdString(),
                 list->currentItem()->data(kEntryRole).toString().toStdString());
}
