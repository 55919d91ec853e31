/*
 * Runs the preset buttons of the panel: loading, saving, deleting, copying and pasting settings,
 * and camera defaults. The pane builds the dialogs and passes what the user decides to presets_,
 * pasteboard_ and cameraDefaults_. Saving is a sequence: openSaveSheet() prepares the state the
 * dialog reads, the folder popup changes it along the way, and the sheet ends in
 * confirmSaveSheet() or cancelSaveSheet(). Copy and paste share pasteboard_, so a paste takes
 * whatever it holds at that moment.
 */
#include "ui/settingspanel/presets_pane.h"

#include <memory>
#include <utility>

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "app/document/image_document.h"
#include "app/preferences/preferences_keys.h"
#include "app/settingspanel/settings_controller.h"
#include "platform/foundation/user_defaults.h"
#include "ui/settingspanel/camera_defaults_dialog.h"
#include "ui/settingspanel/control_popup.h"
#include "ui/settingspanel/settings_subset_dialog.h"

namespace {


QString text(const std::string& value) { return QString::fromStdString(value); }

}  // namespace

PresetsPane::PresetsPane(QVSettingsController& controller, QWidget* parent)
    : QWidget(parent),
      controller_(controller),
      presets_(controller),
      cameraDefaults_(controller, controller.handOvers().openDocuments) {
  auto* layout = new QVBoxLayout(this);
  const auto button = [&](const char* title, const char* name, auto action) {
    auto* push = new QPushButton(title, this);
    push->setObjectName(name);
    connect(push, &QPushButton::clicked, this, action);
    layout->addWidget(push);
  };
  button("Load Settings...", "loadSettingsButton", [this] { loadSettingsFile(); });
  button("Save Settings As...", "saveSettingsAsButton", [this] { runSaveSheet(); });
  button("Delete Preset...", "deletePresetButton", [this] { runDeleteSheet(); });
  button("Copy Settings", "copySettingsButton", [this] { copySettings(); });
  button("Copy Settings Subset...", "copySettingsSubsetButton", [this] { runCopySubsetDialog(); });
  button("Paste Settings", "pasteSettingsButton", [this] { pasteToCurrentImage(); });
  button("Make Camera Default...", "setCameraDefaultButton", [this] { runCameraDefaultDialog(); });
  button("Reset Camera Default", "resetCameraDefaultButton",
         [this] { cameraDefaults_.resetDefaultForCamera(); });
  layout->addWidget(new ControlCheckBox(controller, kDisableProcessingBox,
                                        "doDisableProcessingChange", "Disable Processing", this));
  layout->addStretch(1);
}

void PresetsPane::loadSettingsFile() {
  const auto folder = controller_.userDefaults().string_for_key(kLastSettingsDirKey);
  // Without a remembered folder the dialog gets an empty start path and Qt picks the folder.
  // Cancelling returns an empty path, and nothing is loaded.
  const QString path = QFileDialog::getOpenFileName(
      this, "Load", folder ? text(*folder) : QString(), "Settings (*.qmsf *.kwsf *.kwpre)");
  if (!path.isEmpty()) loadSettingsFileAtPath(controller_, path.toStdString());
}

void PresetsPane::copySettings() { pasteboard_.copyWhole(controller_.currentSettings().get()); }

bool PresetsPane::runSaveSheet(std::shared_ptr<QVSettings> settings) {
  const std::unique_ptr<QDialog> sheet = makeSaveSheet(std::move(settings));
  const bool saved = sheet->exec() == QDialog::Accepted;
  // Escape and closing the window count as not accepted, so these too cancel what makeSaveSheet()
  // opened in presets_.
  if (!saved) presets_.cancelSaveSheet();
  return saved;
}

std::unique_ptr<QDialog> PresetsPane::makeSaveSheet(std::shared_ptr<QVSettings> settings) {
  // Must come first: the name, the folders and the boxes below are read from the sheet state this
  // call prepares.
  presets_.openSaveSheet(std::move(settings));
  auto sheet = std::make_unique<QDialog>(this);
  sheet->setObjectName("savePresetPanel");
  sheet->setWindowTitle("Save Settings Preset");
  auto* layout = new QVBoxLayout(sheet.get());
  auto* form = new QFormLayout;
  auto* name = new QLineEdit(text(presets_.saveSheet().name), sheet.get());
  name->setObjectName("presetNameText");
  auto* folders = new QComboBox(sheet.get());
  folders->setObjectName("presetFolderPopup");
  // Rebuilds the popup from presets_, which decides the selected row. The block keeps clear() and
  // setCurrentIndex() from signalling a change.
  const auto showFolders = [this, folders] {
    const QSignalBlocker block(folders);
    folders->clear();
    for (const std::string& folder : presets_.saveSheet().folders) folders->addItem(text(folder));
    folders->setCurrentIndex(static_cast<int>(presets_.saveSheet().selected));
  };
  showFolders();
  connect(folders, &QComboBox::activated, sheet.get(),
          [this, sheet = sheet.get(), showFolders](int index) {
            if (static_cast<size_t>(index) == PresetsControls::kNewFolderIndex) {
              bool confirmed = false;
              const QString typed = QInputDialog::getText(
                  sheet, "New Folder", "Folder name:", QLineEdit::Normal, "", &confirmed);
              presets_.dismissNewPresetFolderSheet(typed.toStdString(), confirmed);
            } else {
              presets_.savePresetFolderChanged(static_cast<size_t>(index));
            }
            // Refreshed after either branch, so the popup shows the folder presets_ has selected
            // rather than simply the row clicked.
            showFolders();
          });
  form->addRow("Name", name);
  form->addRow("Folder", folders);
  layout->addLayout(form);
  auto* boxes = new SettingsSubsetBoxesWidget(presets_.saveSheetBoxes(), sheet.get());
  layout->addWidget(boxes);
  auto* buttons =
      new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, sheet.get());
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::rejected, sheet.get(), &QDialog::reject);
  connect(buttons, &QDialogButtonBox::accepted, sheet.get(), [this, sheet = sheet.get(), name] {
    // The name is handed over only now, at Save; folder choices went over as they were made.
    presets_.setPresetName(name->text().toStdString());
    // Saving with Alt held also writes the preset's colour profiles beside it.
    const bool profilesBeside = QGuiApplication::keyboardModifiers() & Qt::AltModifier;
    lastSaveOutcome_ = presets_.confirmSaveSheet(profilesBeside);
    // KeptOpen leaves the dialog up for another try; other outcomes close it as accepted, so
    // runSaveSheet() does not cancel.
    if (lastSaveOutcome_ != PresetsControls::SaveOutcome::KeptOpen) sheet->accept();
  });
  return sheet;
}

QComboBox* PresetsPane::fillDeletePopup(QComboBox* popup) const {
  popup->clear();
  auto* model = qobject_cast<QStandardItemModel*>(popup->model());
  // Each entry becomes one row, separators included, so a row number is also the entry's index:
  // for header, preset, separator, preset, the last is row 3 and entry 3. runDeleteSheet() relies
  // on this.
  for (const PresetMenuItem& item : presets_.deleteSheetEntries()) {
    if (item.kind == PresetMenuItem::Kind::Separator) {
      popup->insertSeparator(popup->count());
      continue;
    }
    popup->addItem(text(item.title));
    // The row just added is count() - 1. Disabling it needs the standard item model; with another
    // model the header stays enabled.
    if (item.kind == PresetMenuItem::Kind::FolderHeader && model) {
      model->item(popup->count() - 1)->setEnabled(false);
    }
  }
  return popup;
}

void PresetsPane::runDeleteSheet() {
  QDialog sheet(this);
  sheet.setObjectName("deletePresetPanel");
  sheet.setWindowTitle("Delete Preset");
  auto* layout = new QVBoxLayout(&sheet);
  QComboBox* popup = fillDeletePopup(new QComboBox(&sheet));
  popup->setObjectName("deletePresetPopup");
  layout->addWidget(popup);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &sheet);
  connect(buttons, &QDialogButtonBox::accepted, &sheet, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &sheet, &QDialog::reject);
  layout->addWidget(buttons);
  if (sheet.exec() == QDialog::Accepted) {
    // The index counts entries as they stood when the popup was filled, so the list must not
    // change while the sheet is open.
    presets_.deleteEntry(static_cast<size_t>(popup->currentIndex()));
  }
}

void PresetsPane::runCopySubsetDialog() {
  // The boxes belong to the pane, so their state lasts from one use of the dialog to the next.
  SettingsSubsetDialog dialog(copyBoxes_, this);
  if (dialog.exec() == QDialog::Accepted) {
    pasteboard_.copySubset(controller_.currentSettings().get(), copyBoxes_.masks());
  }
}

void PresetsPane::pasteToCurrentImage() {
  const auto& document = controller_.currentImageDocument();
  // Needs both a current image and something copied; otherwise the click does nothing.
  if (document && pasteboard_.settings()) {
    document->pasteSettings(pasteboard_.settings(), document->currentSettingsType());
  }
}

void PresetsPane::runCameraDefaultDialog() {
  CameraDefaultsDialog dialog(cameraDefaults_.currentIsoBucket(), this);
  if (dialog.exec() == QDialog::Accepted) {
    // The boxes are read from the dialog, which must still be in scope here.
    cameraDefaults_.makeCurrentSettingsDefaultForCamera(dialog.boxes());
  }
}
