#include "ui/batch/batch_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "app/preferences/preferences_keys.h"
#include "color/profiles_list.h"
#include "platform/foundation/user_defaults.h"
#include "ui/batch/first_placement.h"
#include "ui/fileops/rename_pattern_items.h"
#include "ui/imagewindow/export_option_items.h"
#include "ui/imagewindow/open_panel.h"
#include "ui/imagewindow/open_with_controls.h"

namespace fs = std::filesystem;
using Fields = QVBatchSettings::Fields;
using export_items::selectTag;
using export_items::tagOf;

namespace {

constexpr int kActiveColumn = 0, kNameColumn = 1;
constexpr int kFixedSettingsItems = 5;  // "Camera Default" to "Currently Active Settings"
constexpr int kPathRole = Qt::UserRole + 1;
constexpr int kPresentProfileTag = -1;  // the colour-space popup's item 0: the recipe's choice
constexpr int kCreatorCodeLength = 4;

void setItemEnabled(QComboBox* popup, int index, bool enabled) {
  if (auto* item = static_cast<QStandardItemModel*>(popup->model())->item(index))
    item->setEnabled(enabled);
}

void addHeading(QComboBox* popup, const QString& title) {
  popup->insertSeparator(popup->count());
  popup->addItem(title);
  setItemEnabled(popup, popup->count() - 1, false);
}

QString text(const std::string& value) { return QString::fromStdString(value); }

}  // namespace

QComboBox* QVBatchWindowController::addPopup(const char* name,
                                             const std::vector<std::pair<QString, int>>& items) {
  return export_items::makePopup(this, name, items);
}

QLineEdit* QVBatchWindowController::addField(const char* name) {
  auto* field = new QLineEdit(this);
  field->setObjectName(name);
  field->setMaximumWidth(90);
  return field;
}

QCheckBox* QVBatchWindowController::addCheckbox(const char* name, const QString& title) {
  auto* box = new QCheckBox(title, this);
  box->setObjectName(name);
  return box;
}

QComboBox* QVBatchWindowController::popup(const char* name) const {
  return findChild<QComboBox*>(name);
}
QLineEdit* QVBatchWindowController::field(const char* name) const {
  return findChild<QLineEdit*>(name);
}
QCheckBox* QVBatchWindowController::checkbox(const char* name) const {
  return findChild<QCheckBox*>(name);
}
QPushButton* QVBatchWindowController::button(const char* name) const {
  return findChild<QPushButton*>(name);
}

QVBatchWindowController::QVBatchWindowController(std::unique_ptr<BatchWindowCore> core,
                                                 Setup setup, QWidget* parent)
    : QWidget(parent, Qt::Window), core_(std::move(core)), setup_(std::move(setup)) {
  setWindowTitle("Batch");
  setObjectName("BatchWindow");
  setAcceptDrops(true);
  auto* columns = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  left->addWidget(buildRecipeTable(), 1);
  left->addWidget(buildSettingsAndOutput());
  left->addWidget(buildNaming());
  columns->addLayout(left, 1);
  columns->addWidget(buildExportOptions(), 1);
  auto* intake = new QHBoxLayout;
  auto* chooseFiles = new QPushButton("&Choose Files…", this);
  chooseFiles->setObjectName("chooseFilesButton");
  auto* processImages = new QPushButton("Process Selected Images", this);
  processImages->setObjectName("processImageButton");
  intake->addWidget(new QLabel("Drop images or folders here, or:", this), 1);
  intake->addWidget(chooseFiles);
  intake->addWidget(processImages);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(columns, 1);
  layout->addLayout(intake);
  connect(chooseFiles, &QPushButton::clicked, this, [this] { this->chooseFiles(); });
  connect(processImages, &QPushButton::clicked, this, [this] {
    if (setup_.batchProcessSelectedImages) setup_.batchProcessSelectedImages();
  });
  updateExportColorSpacePopup();
  updateWindowForBatchSettings();
  profilesObserver_ = foundation::NotificationCenter::default_center().add_observer(
      QVProfilesList::kProfilesListModified, nullptr,
      [this](const foundation::Notification&) { updateExportColorSpacePopup(); });
}

QVBatchWindowController::~QVBatchWindowController() {
  foundation::NotificationCenter::default_center().remove_observer(profilesObserver_);
}

QWidget* QVBatchWindowController::buildRecipeTable() {
  auto* box = new QGroupBox("Batch Settings", this);
  table_ = new QTableWidget(0, 2, box);
  table_->setObjectName("batchSettingsTable");
  table_->horizontalHeader()->hide();
  table_->verticalHeader()->hide();
  table_->horizontalHeader()->setSectionResizeMode(kActiveColumn, QHeaderView::ResizeToContents);
  table_->horizontalHeader()->setSectionResizeMode(kNameColumn, QHeaderView::Stretch);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  auto* add = new QPushButton("New", box);
  add->setObjectName("newBatchButton");
  auto* duplicate = new QPushButton("Duplicate", box);
  duplicate->setObjectName("duplicateBatchButton");
  auto* remove = new QPushButton("Delete", box);
  remove->setObjectName("deleteBatchButton");
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(add);
  buttons->addWidget(duplicate);
  buttons->addWidget(remove);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(box);
  layout->addWidget(table_, 1);
  layout->addLayout(buttons);
  connect(table_, &QTableWidget::itemSelectionChanged, this, [this] {
    if (showing_ || table_->selectedItems().isEmpty()) return;
    core_->selectRow(size_t(table_->selectedItems().front()->row()));
    updateWindowForBatchSettings();
  });
  connect(table_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    if (showing_) return;
    if (item->column() == kActiveColumn) {
      core_->setEnabled(size_t(item->row()), item->checkState() == Qt::Checked);
    } else {
      core_->setName(size_t(item->row()), item->text().toStdString());
    }
  });
  connect(add, &QPushButton::clicked, this, [this] {
    core_->newRecipe();
    updateWindowForBatchSettings();
  });
  connect(duplicate, &QPushButton::clicked, this, [this] {
    core_->duplicateRecipe();
    updateWindowForBatchSettings();
  });
  connect(remove, &QPushButton::clicked, this, [this] {
    core_->deleteCurrentRecipe();
    updateWindowForBatchSettings();
  });
  return box;
}

QWidget* QVBatchWindowController::buildSettingsAndOutput() {
  auto* box = new QGroupBox("Develop and Save", this);
  auto* settings = addPopup("settingsPopup", {});
  auto* load = new QPushButton("Load…", box);
  load->setObjectName("loadSettingsButton");
  auto* settingsRow = new QHBoxLayout;
  settingsRow->addWidget(settings, 1);
  settingsRow->addWidget(load);
  saveToOriginal_ = new QRadioButton("Beside the source image", box);
  saveToOriginal_->setObjectName("saveToOriginalRadio");
  saveToFolder_ = new QRadioButton("In the folder:", box);
  saveToFolder_->setObjectName("saveToFolderRadio");
  auto* folder = new QLineEdit(box);
  folder->setObjectName("folderPathText");
  folder->setReadOnly(true);
  auto* select = new QPushButton("Select…", box);
  select->setObjectName("selectFolderButton");
  auto* folderRow = new QHBoxLayout;
  folderRow->addWidget(saveToFolder_);
  folderRow->addWidget(folder, 1);
  folderRow->addWidget(select);
  OpenWithControls::Setup openWith;
  openWith.defaults = setup_.defaults;
  openWith.mimeType = [this] { return core_->current().fields().exportMimeType; };
  openWith.changed = [this](bool enabled, const std::string& name) {
    if (!showing_) core_->openWithChange(enabled, name);
  };
  openWith.listModified = [this] { updateWindowForBatchSettings(); };
  openWith_ = new OpenWithControls(std::move(openWith), box);
  auto* form = new QFormLayout(box);
  form->addRow("Settings:", settingsRow);
  form->addRow("Save to:", saveToOriginal_);
  form->addRow("", folderRow);
  form->addRow("", openWith_);
  connect(settings, &QComboBox::activated, this, [this](int index) { settingsChange(index); });
  connect(load, &QPushButton::clicked, this, [this] {
    const QString start =
        text(setup_.defaults ? setup_.defaults->string_for_key(kLastSettingsDirKey).value_or("")
                             : "");
    QString filter = "Settings (";
    for (const std::string& extension : batch_window::settingsFileExtensions())
      filter += "*." + text(extension) + " ";
    filter.back() = ')';
    const QString chosen = QFileDialog::getOpenFileName(this, "Load", start, filter);
    if (!chosen.isEmpty()) loadSettingsFilePanelDidEnd(chosen.toStdString());
  });
  connect(saveToOriginal_, &QRadioButton::clicked, this, [this] {
    core_->saveToOriginalFolder();
    updateWindowForBatchSettings();
  });
  connect(saveToFolder_, &QRadioButton::clicked, this, [this] {
    const QString shown = field("folderPathText")->text();
    if (QFileInfo(shown).isDir()) {
      core_->saveToFolder(shown.toStdString());
      updateWindowForBatchSettings();
    } else {
      selectSaveToFolder();
    }
  });
  connect(select, &QPushButton::clicked, this, [this] { selectSaveToFolder(); });
  return box;
}

QWidget* QVBatchWindowController::buildNaming() {
  auto* box = new QGroupBox("File Naming", this);
  auto* parts = new QHBoxLayout;
  for (const char* name : {"namePart1", "namePart2", "namePart3", "namePart4"}) {
    auto* part = new QComboBox(box);
    part->setObjectName(name);
    part->setEditable(true);
    part->addItems(rename_items::nameParts());
    parts->addWidget(part);
    connect(part, &QComboBox::activated, this, [this] { fileNamingChange(); });
    connect(part->lineEdit(), &QLineEdit::textEdited, this, [this] { fileNamingChange(); });
  }
  auto* options = new QHBoxLayout;
  for (auto* popup : {addPopup("caseFormatPopup", rename_items::caseFormats()),
                      addPopup("dateFormatPopup", rename_items::dateFormats()),
                      addPopup("dateSeparatorPopup", rename_items::dateSeparators()),
                      addPopup("digitsPopup", rename_items::digits())}) {
    options->addWidget(popup);
    connect(popup, &QComboBox::activated, this, [this] { fileNamingChange(); });
  }
  auto* numbers = new QHBoxLayout;
  for (const char* name : {"startNumberText", "incrementText"}) {
    QLineEdit* number = addField(name);
    number->setValidator(new QIntValidator(0, 999999, number));
    numbers->addWidget(new QLabel(name == std::string("startNumberText") ? "Start:" : "Step:", box));
    numbers->addWidget(number);
    connect(number, &QLineEdit::textEdited, this, [this] { fileNamingChange(); });
  }
  numbers->addStretch();
  exampleText_ = new QLabel(box);
  exampleText_->setObjectName("exampleText");
  auto* layout = new QVBoxLayout(box);
  layout->addLayout(parts);
  layout->addLayout(options);
  layout->addLayout(numbers);
  layout->addWidget(exampleText_);
  return box;
}

QWidget* QVBatchWindowController::buildExportOptions() {
  auto* box = new QGroupBox("Export", this);
  std::vector<std::pair<QString, int>> formatItems;
  for (const BatchFormat& format : batch_window::formats())
    formatItems.emplace_back(format.title, format.tag);
  QComboBox* format = addPopup("formatPopup", formatItems);
  QComboBox* depth = addPopup("bitDepthPopup", export_items::depths());

  const export_items::FormatOptionPages formatPages = export_items::makeFormatOptionPages(this);
  formatOptions_ = formatPages.pages;
  quality_ = formatPages.quality;
  qualityText_ = formatPages.qualityText;
  formatPages.tiffRow->insertWidget(2, addCheckbox("tiffLittleEndianCheckbox", "Little-endian"));

  QComboBox* colorSpace = addPopup("exportColorSpacePopup", {});

  auto* metadata = new QHBoxLayout;
  metadata->addWidget(addCheckbox("embedProfileCheckbox", "Profile"));
  metadata->addWidget(addCheckbox("embedEXIFCheckbox", "EXIF"));
  metadata->addWidget(addCheckbox("embedIPTCCheckbox", "IPTC"));
  metadata->addWidget(addCheckbox("embedThumbnailCheckbox", "Thumbnail"));
  metadata->addStretch();
  auto* creator = new QHBoxLayout;
  creator->addWidget(addCheckbox("useCreatorCheckbox", "Creator code:"));
  QLineEdit* creatorText = addField("creatorText");
  creatorText->setMaxLength(kCreatorCodeLength);
  creatorText->setMaximumWidth(60);
  creator->addWidget(creatorText);
  creator->addStretch();
  auto* tags = new QHBoxLayout;
  QLineEdit* tagNames = addField("spotlightTagsText");
  tagNames->setMaximumWidth(QWIDGETSIZE_MAX);
  tags->addWidget(tagNames, 1);
  tags->addWidget(addCheckbox("embedSpotlightTagsInXMPCheckbox", "In XMP"));

  auto* resolution = new QHBoxLayout;
  resolution->addWidget(export_items::makeNumberField(this, "resolutionText"));
  resolution->addWidget(addPopup("resolutionUnitsPopup", export_items::resolutionUnits()));
  resolution->addStretch();
  scaleFields_ = export_items::makeScalePages(this);
  for (const char* name :
       {"resolutionText", "scalePercentText", "scaleToMaxText", "scaleToWidthText", "scaleToHeightText"}) {
    connect(field(name), &QLineEdit::textEdited, this, [this] { exportFieldsChange(); });
  }

  auto* form = new QFormLayout(box);
  form->addRow("Format:", format);
  form->addRow("", formatOptions_);
  form->addRow("Depth:", depth);
  form->addRow("Profile:", colorSpace);
  form->addRow("Embed:", metadata);
  form->addRow("Tags:", tags);
  form->addRow("", creator);
  form->addRow("Resolution:", resolution);
  form->addRow("Scale to:", addPopup("scaleToPopup", export_items::scaleTo()));
  form->addRow("", scaleFields_);
  form->addRow("Resampling:", addPopup("scaleQualityPopup", export_items::scaleQualities()));

  const auto onPopup = [this](const char* name, auto change) {
    QComboBox* popup = this->popup(name);
    connect(popup, &QComboBox::activated, this, [this, popup, change] {
      change(tagOf(popup));
      updateWindowForBatchSettings();
    });
  };
  onPopup("formatPopup", [this](int tag) { core_->formatChange(tag); });
  onPopup("bitDepthPopup", [this](int tag) { core_->depthChange(tag); });
  onPopup("tiffCompressionPopup", [this](int tag) {
    core_->set(&Fields::exportTiffCompressionType, tag);
  });
  onPopup("pngFilterPopup",
          [this](int tag) { core_->set(&Fields::exportPngFilterType, tag); });
  onPopup("pngInterlacedPopup",
          [this](int tag) { core_->set(&Fields::exportPngInterlaceType, tag); });
  connect(colorSpace, &QComboBox::activated, this, [this, colorSpace] {
    if (tagOf(colorSpace) != kPresentProfileTag)
      core_->colorSpaceChange(tagOf(colorSpace), colorSpace->currentText().toStdString());
    updateWindowForBatchSettings();
  });
  onPopup("resolutionUnitsPopup", [this](int tag) { core_->resolutionUnitChange(tag); });
  onPopup("scaleToPopup", [this](int tag) { core_->set(&Fields::scaleToOption, tag); });
  onPopup("scaleToMaxUnitsPopup", [this](int tag) { core_->scaleToMaxUnitChange(tag); });
  onPopup("scaleToUnitsPopup", [this](int tag) { core_->scaleToUnitChange(tag); });
  onPopup("scaleQualityPopup", [this](int tag) { core_->set(&Fields::scaleQuality, tag); });
  connect(quality_, &QSlider::valueChanged, this, [this](int value) {
    qualityText_->setNum(value);
    if (!showing_) core_->jpegQualityChange(value);
  });
  const std::pair<const char*, bool Fields::*> boxes[] = {
      {"embedProfileCheckbox", &Fields::exportEmbedProfile},
      {"embedEXIFCheckbox", &Fields::exportEmbedEXIF},
      {"embedIPTCCheckbox", &Fields::exportEmbedIPTC},
      {"embedSpotlightTagsInXMPCheckbox", &Fields::exportEmbedSpotlightTagNamesInXMP},
      {"embedThumbnailCheckbox", &Fields::exportEmbedThumbnail},
      {"tiffLittleEndianCheckbox", &Fields::exportTiffLittleEndian}};
  for (const auto& [name, member] : boxes) {
    QCheckBox* check = checkbox(name);
    connect(check, &QCheckBox::clicked, this,
            [this, member = member](bool on) { core_->set(member, on); });
  }
  connect(checkbox("useCreatorCheckbox"), &QCheckBox::clicked, this, [this] { creatorChange(); });
  connect(creatorText, &QLineEdit::textEdited, this, [this] {
    core_->creatorCodeChange(checkbox("useCreatorCheckbox")->isChecked(),
                             field("creatorText")->text().toStdString());
  });
  // Leaving the field shows the code as stored.
  connect(creatorText, &QLineEdit::editingFinished, this, [this] { creatorChange(); });
  // Tags are taken when the field is left, not on every keystroke.
  connect(tagNames, &QLineEdit::editingFinished, this, [this, tagNames] {
    core_->tagNamesChange(tagNames->text().toStdString());
  });
  return box;
}

void QVBatchWindowController::showTable() {
  table_->setRowCount(int(core_->recipes().size()));
  for (size_t row = 0; row < core_->recipes().size(); ++row) {
    const Fields& fields = core_->recipes()[row]->fields();
    auto* active = new QTableWidgetItem;
    active->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    active->setCheckState(fields.enabled ? Qt::Checked : Qt::Unchecked);
    table_->setItem(int(row), kActiveColumn, active);
    table_->setItem(int(row), kNameColumn, new QTableWidgetItem(text(fields.name)));
  }
  table_->selectRow(int(core_->currentRow()));
  button("deleteBatchButton")->setEnabled(core_->deleteAllowed());
}

void QVBatchWindowController::updateSettingsList() {
  QComboBox* settings = popup("settingsPopup");
  settings->clear();
  settings->addItem("Camera Default");
  settings->insertSeparator(1);
  for (const char* title :
       {"Saved Image Settings", "Current Image Settings", "Currently Active Settings"})
    settings->addItem(title);
  const Fields& fields = core_->current().fields();
  if (fields.settingsChoice >= kFixedSettingsItems + 1 && fields.settingsName) {
    settings->insertSeparator(settings->count());
    settings->addItem(text(*fields.settingsName));
    settings->setItemData(settings->count() - 1,
                          text(core_->current().settingsPath().value_or("").string()), kPathRole);
    settings->setCurrentIndex(settings->count() - 1);
  } else if (fields.settingsChoice >= 0 && fields.settingsChoice < kFixedSettingsItems &&
             fields.settingsChoice != 1) {
    settings->setCurrentIndex(fields.settingsChoice);
  } else {
    core_->chooseSettings(batch_window::kCurrentImageSettings);
    settings->setCurrentIndex(batch_window::kCurrentImageSettings);
  }
  const auto saved = setup_.savedSettings
                         ? setup_.savedSettings()
                         : std::vector<std::pair<std::string, fs::path>>{};
  if (saved.empty()) return;
  addHeading(settings, "Saved Settings");
  for (const auto& [title, path] : saved) {
    settings->addItem(text(title));
    settings->setItemData(settings->count() - 1, text(path.string()), kPathRole);
  }
}

void QVBatchWindowController::settingsChange(int index) {
  QComboBox* settings = popup("settingsPopup");
  if (index < kFixedSettingsItems) {
    core_->chooseSettings(index);
  } else {
    core_->chooseSavedSettings(settings->itemText(index).toStdString(),
                               settings->itemData(index, kPathRole).toString().toStdString());
  }
  updateWindowForBatchSettings();
}

void QVBatchWindowController::loadSettingsFilePanelDidEnd(const fs::path& file) {
  core_->loadSettingsFile(file);
  updateWindowForBatchSettings();
}

void QVBatchWindowController::selectSaveToFolder() {
  QLineEdit* folder = field("folderPathText");
  auto* panel = new QFileDialog(this, "Select", folder->text());
  panel->setObjectName("selectFolderPanel");
  panel->setFileMode(QFileDialog::Directory);
  panel->setOption(QFileDialog::ShowDirsOnly);
  panel->setAttribute(Qt::WA_DeleteOnClose);
  // Cancelled, the folder shown before stays chosen when it still exists.
  connect(panel, &QFileDialog::finished, this, [this, panel, folder](int result) {
    if (result == QDialog::Accepted && !panel->selectedFiles().isEmpty())
      folder->setText(panel->selectedFiles().front());
    core_->saveToFolder(folder->text().toStdString());
    updateWindowForBatchSettings();
  });
  panel->open();
}

void QVBatchWindowController::fileNamingChange() {
  if (showing_) return;
  BatchWindowCore::Naming naming;
  const char* parts[] = {"namePart1", "namePart2", "namePart3", "namePart4"};
  for (int i = 0; i < 4; ++i) naming.parts[i] = popup(parts[i])->currentText().toStdString();
  naming.caseFormat = tagOf(popup("caseFormatPopup"));
  naming.dateFormat = tagOf(popup("dateFormatPopup"));
  naming.dateSeparator = tagOf(popup("dateSeparatorPopup"));
  naming.digits = tagOf(popup("digitsPopup"));
  naming.start = field("startNumberText")->text().toInt();
  naming.increment = field("incrementText")->text().toInt();
  core_->setNaming(naming);
  exampleText_->setText(text(core_->exampleName()));
}

void QVBatchWindowController::exportFieldsChange() {
  const std::pair<const char*, float Fields::*> numbers[] = {
      {"resolutionText", &Fields::exportResolution},
      {"scalePercentText", &Fields::scaleToPercent},
      {"scaleToMaxText", &Fields::scaleToMax},
      {"scaleToWidthText", &Fields::scaleToWidth},
      {"scaleToHeightText", &Fields::scaleToHeight}};
  for (const auto& [name, member] : numbers) core_->set(member, field(name)->text().toFloat());
}

void QVBatchWindowController::updateWindowForBatchSettings() {
  showing_ = true;
  showTable();
  updateSettingsList();
  const Fields& fields = core_->current().fields();
  saveToOriginal_->setChecked(fields.saveToOriginalFolder);
  saveToFolder_->setChecked(!fields.saveToOriginalFolder);
  QLineEdit* folder = field("folderPathText");
  folder->setEnabled(!fields.saveToOriginalFolder);
  folder->setText(text(fields.saveToFolderPath));
  folder->setToolTip(folder->text());
  const std::string* parts[] = {&fields.renamePart1, &fields.renamePart2, &fields.renamePart3,
                                &fields.renamePart4};
  const char* partNames[] = {"namePart1", "namePart2", "namePart3", "namePart4"};
  for (int i = 0; i < 4; ++i) popup(partNames[i])->setCurrentText(text(*parts[i]));
  selectTag(popup("caseFormatPopup"), fields.renameCaseFormat);
  selectTag(popup("dateFormatPopup"), fields.renameDateFormat);
  selectTag(popup("dateSeparatorPopup"), fields.renameDateSeparator);
  selectTag(popup("digitsPopup"), fields.renameNumberDigits);
  field("startNumberText")->setText(QString::number(fields.renameNumberStart));
  field("incrementText")->setText(QString::number(fields.renameNumberIncrement));
  exampleText_->setText(text(core_->exampleName()));
  showExportOptions();
  openWith_->showChoice(fields.openWithAppName.value_or(""), fields.openWithAppEnabled);
  showing_ = false;
}

void QVBatchWindowController::creatorChange() {
  const bool use = checkbox("useCreatorCheckbox")->isChecked();
  core_->creatorCodeChange(use, field("creatorText")->text().toStdString());
  field("creatorText")->setEnabled(use);
  if (use) field("creatorText")->setText(text(core_->creatorText()));
}

void QVBatchWindowController::updateExportColorSpacePopup() {
  QComboBox* colorSpace = popup("exportColorSpacePopup");
  colorSpace->clear();
  colorSpace->addItem(text(core_->colorSpaceTitle()), kPresentProfileTag);
  colorSpace->insertSeparator(1);
  const auto items = setup_.profileItems ? setup_.profileItems()
                                         : histogram_panel::colorSpaceItems({}, {}, {});
  for (const histogram_panel::ColorSpaceItem& item : items) {
    if (item.separator) {
      colorSpace->insertSeparator(colorSpace->count());
      continue;
    }
    colorSpace->addItem(text(item.title), item.tag);
    if (!item.enabled) setItemEnabled(colorSpace, colorSpace->count() - 1, false);
  }
  colorSpace->setCurrentIndex(0);
}

void QVBatchWindowController::showExportOptions() {
  const Fields& fields = core_->current().fields();
  const BatchFormat& format = batch_window::formatForType(fields.exportFileType);
  selectTag(popup("formatPopup"), format.tag);
  formatOptions_->setCurrentIndex(format.optionsTab);
  QComboBox* depth = popup("bitDepthPopup");
  selectTag(depth, fields.exportDepthType);
  setItemEnabled(depth, 1, core_->sixteenBitAllowed());
  QComboBox* tiff = popup("tiffCompressionPopup");
  selectTag(tiff, fields.exportTiffCompressionType);
  for (int item : {1, 2}) setItemEnabled(tiff, item, core_->compressedTiffAllowed());
  selectTag(popup("pngFilterPopup"), fields.exportPngFilterType);
  selectTag(popup("pngInterlacedPopup"), fields.exportPngInterlaceType);
  quality_->setValue(int(fields.exportJpegQuality * 100 / 1024));
  const bool metadata = core_->metadataAllowed();
  const std::pair<const char*, bool> boxes[] = {
      {"embedProfileCheckbox", fields.exportEmbedProfile},
      {"embedEXIFCheckbox", fields.exportEmbedEXIF},
      {"embedIPTCCheckbox", fields.exportEmbedIPTC},
      {"embedSpotlightTagsInXMPCheckbox", fields.exportEmbedSpotlightTagNamesInXMP}};
  for (const auto& [name, on] : boxes) {
    checkbox(name)->setChecked(on);
    checkbox(name)->setEnabled(metadata);
  }
  QCheckBox* thumbnail = checkbox("embedThumbnailCheckbox");
  thumbnail->setEnabled(core_->thumbnailAllowed());
  thumbnail->setChecked(fields.exportEmbedThumbnail && core_->thumbnailAllowed());
  checkbox("tiffLittleEndianCheckbox")->setChecked(fields.exportTiffLittleEndian);
  checkbox("useCreatorCheckbox")->setChecked(fields.exportCreatorCode != 0);
  field("creatorText")->setEnabled(fields.exportCreatorCode != 0);
  if (fields.exportCreatorCode != 0)
    field("creatorText")->setText(text(core_->creatorText()));
  QLineEdit* tagNames = field("spotlightTagsText");
  tagNames->setEnabled(metadata);
  QStringList names;
  for (const std::string& name : fields.spotlightTagNames.value_or(std::vector<std::string>{}))
    names << text(name);
  tagNames->setText(names.join(", "));
  QComboBox* colorSpace = popup("exportColorSpacePopup");
  colorSpace->setItemText(0, text(core_->colorSpaceTitle()));
  colorSpace->setCurrentIndex(0);
  field("resolutionText")->setText(QString::number(fields.exportResolution));
  selectTag(popup("resolutionUnitsPopup"), fields.exportUnits);
  selectTag(popup("scaleToPopup"), fields.scaleToOption);
  scaleFields_->setCurrentIndex(export_items::scalePage(fields.scaleToOption));
  field("scalePercentText")->setText(QString::number(fields.scaleToPercent));
  field("scaleToMaxText")->setText(QString::number(fields.scaleToMax));
  selectTag(popup("scaleToMaxUnitsPopup"), fields.scaleToMaxUnits);
  field("scaleToWidthText")->setText(QString::number(fields.scaleToWidth));
  field("scaleToHeightText")->setText(QString::number(fields.scaleToHeight));
  selectTag(popup("scaleToUnitsPopup"), fields.scaleToUnits);
  selectTag(popup("scaleQualityPopup"), fields.scaleQuality);
}

void QVBatchWindowController::createJobsForImageDocs(
    const std::vector<std::shared_ptr<BatchImageDocument>>& docs) {
  core_->createJobsForImageDocs(docs);
  exampleText_->setText(text(core_->exampleName()));
}

void QVBatchWindowController::createJobsForFiles(const std::vector<fs::path>& paths) {
  core_->createJobsForFiles(paths, recursive());
  exampleText_->setText(text(core_->exampleName()));
}

bool QVBatchWindowController::recursive() const {
  return setup_.defaults && setup_.defaults->bool_for_key(kRecursiveKey);
}

void QVBatchWindowController::chooseFiles() {
  if (!setup_.defaults) return;
  auto* panel = new OpenPanel(this, *setup_.defaults, OpenPanelKind::Batch);
  panel->setObjectName("chooseFilesPanel");
  panel->setAttribute(Qt::WA_DeleteOnClose);
  panel->setWindowModality(Qt::WindowModal);
  // The options are stored before the jobs are made, which read the sub-folder choice.
  connect(panel, &QDialog::finished, this, [this, panel](int result) {
    std::vector<fs::path> paths;
    for (const std::string& path : panel->finish(result)) paths.emplace_back(path);
    if (!paths.empty()) createJobsForFiles(paths);
  });
  panel->open();
}

void QVBatchWindowController::showWindow() {
  if (!placed_) placeWholeOnScreen(*this);
  placed_ = true;
  show();
  raise();
  activateWindow();
}

void QVBatchWindowController::closeEvent(QCloseEvent* event) {
  // A field being typed into reaches the recipe before it is written.
  if (QWidget* focused = focusWidget()) focused->clearFocus();
  core_->windowClosing();
  if (setup_.closed) setup_.closed();
  event->accept();
}

void QVBatchWindowController::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void QVBatchWindowController::dropEvent(QDropEvent* event) {
  std::vector<fs::path> paths;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) paths.emplace_back(url.toLocalFile().toStdString());
  createJobsForFiles(paths);
  event->acceptProposedAction();
}
